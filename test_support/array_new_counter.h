// Counts the arrays allocated with new[] and released with delete[], by
// replacing the global operator new[] and operator delete[], so that a test
// sees a block that is never released or is released twice. Include it in
// exactly one source file of a test executable.
#ifndef TEST_SUPPORT_ARRAY_NEW_COUNTER_H
#define TEST_SUPPORT_ARRAY_NEW_COUNTER_H

#include <cstddef>
#include <new>

namespace array_new_counter {
inline int allocated = 0;  // calls of new[]
inline int released = 0;   // calls of delete[] with a pointer that is not null

// Whether new[] goes through the counter. A memory checker such as valgrind
// puts its own in place; it then watches the releases itself.
inline bool Active()
{
    const int before = allocated;
    void* probe = ::operator new[](1);  // a call, not a new-expression, so it cannot be left out
    const bool counted = allocated == before + 1;
    ::operator delete[](probe);
    return counted;
}
}  // namespace array_new_counter

void* operator new[](std::size_t size)
{
    ++array_new_counter::allocated;
    return ::operator new(size);
}

void operator delete[](void* p) noexcept
{
    if (p != nullptr) {
        ++array_new_counter::released;
    }
    ::operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept { operator delete[](p); }

#endif
