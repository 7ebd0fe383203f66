// SHA-256, the digest that proves an image: of bytes in memory, and of a
// file read whole. Digests are written as 64 lowercase hexadecimal digits;
// the short form (its first kShortSha256Digits) is what a person compares
// at a glance.
#pragma once

#include <cstddef>
#include <string>

#include "platform/cstring.h"

// Digits of the short form: 48 bits, enough to tell apart the images of one
// line at a glance.
constexpr size_t kShortSha256Digits = 12;

// The SHA-256 of n bytes at data.
std::string Sha256Hex(const void* data, size_t n);

// The SHA-256 of the file at path (GBK, as CFile opens it) and its size in
// bytes. False when it cannot be read to its end, with the reason in *error.
bool Sha256File(const CString& path, std::string* hex, long long* bytes, std::string* error);

// The short form of a digest: its first kShortSha256Digits digits.
std::string ShortSha256(const std::string& hex);

// True for 64 hexadecimal digits (either case).
bool IsSha256Hex(const std::string& text);
