#pragma once
// Raised by operations that this build of the server does not serve yet. The dispatcher answers them in the
// request's own reply form with NOT_SUPPORTED and "not implemented yet", so clients see a clear refusal.

#include <stdexcept>

class NotImplementedYet : public std::logic_error {
public:
    NotImplementedYet() : std::logic_error("not implemented yet") {}
};
