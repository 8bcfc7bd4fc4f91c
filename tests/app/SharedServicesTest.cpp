// The application's composition: what it builds is what the shared accessors return, and
// the seams it feeds reach the floors below.
#include "app/SharedServices.h"

#include "mediatools/ToolProvisioning.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "shell/LegalAcceptanceModel.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(SharedServicesTest, InstallsWhatItBuiltAndTakesItBackWhenGone)
{
    // The acceptance recorded below goes to a settings folder of this test's own (kept for the
    // program: the shared settings are made once), not to the one other tests share.
    static test::TempDir* config = new test::TempDir;
    test::ScopedEnv env("XDG_CONFIG_HOME", config->path());
    LegalAcceptanceModel& legal = LegalAcceptanceModel::shared();
    ASSERT_FALSE(legal.hasAcceptedCurrent()) << "a fresh profile";
    for (int round = 0; round < 2; ++round) {
        auto services = std::make_unique<SharedServices>();
        EXPECT_EQ(&PlayerModel::shared(), &services->player()) << round;
        EXPECT_EQ(&NowPlayingHub::shared(), &services->hub());
        EXPECT_EQ(services->hub().core().local(), &services->player()) << "the hub routes to the player it was built over";
        // The media tools ask the shell's acceptance records at each download.
        EXPECT_EQ(ToolProvisioning::Environment::current().termsAccepted(), round == 1);
        if (round == 0) {
            ASSERT_TRUE(legal.record(LegalAcceptance::Action::AcceptAndContinue, true, true));
            EXPECT_TRUE(ToolProvisioning::Environment::current().termsAccepted());
        }
        services.reset();
        EXPECT_FALSE(ToolProvisioning::Environment::current().termsAccepted()) << "taken back with the composition";
    }
}

} // namespace
} // namespace varnel
