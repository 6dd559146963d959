#pragma once
// Fixed-capacity list inside the wire records: N slots stored in place, then a 64-bit count.
// All N slots always travel; only the first count of them are meaningful.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <ranges>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tessel {

namespace detail {

// The slots, followed by the bytes that bring the count to its 8-byte boundary. The gap is a member of its
// own so that it is zeroed with the slots and a list carries no undefined byte onto the wire.
template <class T, std::size_t N, std::size_t Gap> struct StaticVectorSlots {
    T items[N];
    unsigned char gap[Gap];
};

template <class T, std::size_t N> struct StaticVectorSlots<T, N, 0> { T items[N]; };

} // namespace detail

template <class T, std::size_t N> class StaticVector {
    static_assert(N > 0);
    static_assert(std::is_trivially_copyable_v<T>, "list slots are copied to the wire as they are");

public:
    using value_type = T;
    using size_type = std::size_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = T*;
    using const_iterator = const T*;

    // Every byte starts zero, then each slot takes its default values; the count starts at 0.
    StaticVector() = default;

    static constexpr size_type capacity() noexcept { return N; }

    // A count received from a peer may exceed the capacity; reading it as N keeps every reader in the record.
    size_type size() const noexcept { return count_ < N ? static_cast<size_type>(count_) : N; }
    bool empty() const noexcept { return size() == 0; }

    T* data() noexcept { return slots_.items; }
    const T* data() const noexcept { return slots_.items; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }

    // Unchecked access to any of the N slots, counted or not.
    T& operator[](size_type pos) noexcept {
        assert(pos < N);
        return slots_.items[pos];
    }
    const T& operator[](size_type pos) const noexcept {
        assert(pos < N);
        return slots_.items[pos];
    }

    T& at(size_type pos) {
        checkPosition(pos);
        return slots_.items[pos];
    }
    const T& at(size_type pos) const {
        checkPosition(pos);
        return slots_.items[pos];
    }
    T& back() { return at(size() - 1); }
    const T& back() const { return at(size() - 1); }

    void push_back(const T& value) {
        if (size() == N) {
            throw std::out_of_range("can't push_back already full");
        }
        copyInto(slots_.items[size()], value);
        count_ = size() + 1;
    }

    template <class... Args> T& emplace_back(Args&&... args) {
        if (size() == N) {
            throw std::out_of_range("can't emplace_back already full");
        }
        T& slot = slots_.items[size()];
        if constexpr (std::is_array_v<T>) {
            static_assert(sizeof...(Args) == 0, "an array slot is emplaced empty and filled afterwards");
            std::ranges::fill(slot, std::remove_extent_t<T>{});
        } else if constexpr (std::is_constructible_v<T, Args&&...>) {
            std::construct_at(std::addressof(slot), std::forward<Args>(args)...);
        } else { // an aggregate, where the compiler does not construct aggregates from parentheses
            ::new (static_cast<void*>(std::addressof(slot))) T{std::forward<Args>(args)...};
        }
        count_ = size() + 1;
        return slot;
    }

    // The slot given up keeps its bytes.
    void pop_back() {
        if (empty()) {
            throw std::out_of_range("can't pop_back already empty");
        }
        count_ = size() - 1;
    }

    // Growing exposes the slots between the old and the new count with whatever they hold.
    void resize(size_type n) {
        if (n > N) {
            throw std::out_of_range("count exceeds capacity");
        }
        count_ = n;
    }

    void clear() noexcept { count_ = 0; }

    // Takes the first N elements of the sequence and drops the rest; slots beyond them keep their bytes.
    template <std::input_iterator It, std::sentinel_for<It> End> void assign(It first, End last) {
        size_type n = 0;
        for (; n < N && first != last; ++n, ++first) {
            copyInto(slots_.items[n], *first);
        }
        count_ = n;
    }

    template <std::ranges::input_range Range> void assign(Range&& range) {
        assign(std::ranges::begin(range), std::ranges::end(range));
    }

    void assign(std::initializer_list<T> values) requires(!std::is_array_v<T>) {
        assign(values.begin(), values.end());
    }

private:
    void checkPosition(size_type pos) const {
        if (pos >= size()) {
            throw std::out_of_range("pos out of range");
        }
    }

    template <class U> static void copyInto(T& slot, const U& value) {
        if constexpr (std::is_array_v<T>) {
            static_assert(std::is_same_v<U, T>, "an array slot is copied only from an array of its own size");
            std::ranges::copy(value, std::ranges::begin(slot));
        } else {
            slot = value;
        }
    }

    using Slots = detail::StaticVectorSlots<T, N, (8 - (sizeof(T) * N) % 8) % 8>;

    // Value-initialised: zeroed, then each slot's defaults. GCC does not zero padding the compiler inserts
    // inside a slot type, so the record types spell their padding out as fields.
    Slots slots_ = Slots();
    uint64_t count_ = 0;
};

} // namespace tessel
