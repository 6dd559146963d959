#pragma once
// Starting a program the client does not wait for (the local capture server's start script, an operator's
// post-export script). QProcess::startDetached of Qt 5 allocates in the child between fork and exec: in a
// client of many threads, a lock another thread held at the fork (the allocator's, the text codec's) is
// never released in the child, which then never reaches exec, and the caller waits for it for ever. This
// start builds everything the child needs first and spawns it with posix_spawn, whose child only executes.

#include <QString>
#include <QStringList>

namespace vela {

enum class DetachedOutput {
    Inherit, // the program writes where the client writes
    Discard, // standard input, output and error on the null device
};

// Starts PROGRAM (a path, or a name looked up in PATH) with ARGUMENTS and ENVIRONMENT ("NAME=value" each) in
// a session of its own, and returns at once: true once it runs, false when it could not be executed (no
// such file, not executable). The program may outlive the client. A thread of its own reaps it when it
// ends, so no zombie stays behind; nothing else of it is kept.
bool startDetachedProcess(const QString& program, const QStringList& arguments,
                          const QStringList& environment, DetachedOutput output);

} // namespace vela
