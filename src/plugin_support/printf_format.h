#pragma once
// Lets the compiler check the arguments of a printf-style function against its
// format, as it does for printf itself. `format_index` is the 1-based position
// of the format (a member function's `this` counts as the first); `first_arg`
// that of the first checked argument, or 0 for a va_list.
//
//     void logf(const char* format, ...) KELVANE_PRINTF_FORMAT(1, 2);

#if defined(__GNUC__) || defined(__clang__)
#define KELVANE_PRINTF_FORMAT(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define KELVANE_PRINTF_FORMAT(format_index, first_arg)
#endif
