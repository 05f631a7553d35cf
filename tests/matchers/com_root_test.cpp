// COM trains at Init from the configured training data: give this test
// process a root folder with a configuration and a training file.
#include <gtest/gtest.h>

#include "tests/support/com_root.h"

namespace {

class ComRootEnvironment : public testing::Environment {
public:
    void SetUp() override { vtest::SetUpComRoot(); }
    void TearDown() override { vtest::TearDownComRoot(); }
};

const testing::Environment* const kComRoot = testing::AddGlobalTestEnvironment(new ComRootEnvironment);

}  // namespace
