// The main of every test executable.
#include <gtest/gtest.h>

#include "platform/interrupt.h"

int main(int argc, char** argv) {
  // As in the wizard, which ignores SIGPIPE where it sets up interruption:
  // several tests write to children that have stopped reading.
  orvane::ignoreSigpipe();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
