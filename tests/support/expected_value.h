#pragma once
// Takes the value out of a platform::Expected in a test: where it holds a fault instead,
// the test fails naming the fault, and gets an empty value (a null pointer) to stop on.

#include <gtest/gtest.h>

#include <utility>

#include "platform/fault_notice.h"

namespace testing_support {

template <typename T>
T ValueOf(platform::Expected<T> expected) {
  if (expected) return std::move(*expected);
  ADD_FAILURE() << "fault: " << expected.Error().Line();
  return T();
}

}  // namespace testing_support
