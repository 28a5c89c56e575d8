// vantor-node's own small printf for its message and log lines: %s, %d,
// %ld, %lld, %zu and %%, no flags, widths or precisions. The C library's
// printf would bring its floating-point formatting along, kilobytes that
// every call of the adapter loads and that it never uses. It is also the
// adapter's one writer of decimal numbers.
#ifndef NODE_FORMAT_TEXT_H
#define NODE_FORMAT_TEXT_H

#include <stdarg.h>
#include <stddef.h>

namespace node {

// Writes the formatted text into out, cut to capacity - 1 bytes and always
// ended by a NUL (capacity > 0); returns the number of bytes written.
// A conversion other than those above ends the text before its '%' and
// reads no argument for it or after it, since what it would take is not
// known. The format attribute lets the compiler check the arguments of
// the conversions that are supported (they mean what they mean to printf);
// that no other conversion stands in a format of node/ is checked by the
// test node_format_strings.
size_t formatText(char* out, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
size_t formatTextList(char* out, size_t capacity, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

}  // namespace node

#endif  // NODE_FORMAT_TEXT_H
