// Include in exactly one file of a test program that makes the program run
// out of memory on purpose: under AddressSanitizer, allocations above 64 MiB
// then fail (return null) instead of exhausting the machine.
// kAllocationLimit tells whether the limit is in force (false without
// AddressSanitizer, where such a test is skipped).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64";
}
constexpr bool kAllocationLimit = true;
#else
constexpr bool kAllocationLimit = false;
#endif
