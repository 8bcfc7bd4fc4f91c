#include "app/LaunchSwitches.h"

#include <gtest/gtest.h>

using namespace varnel;

TEST(LaunchSwitchesTest, KeepsSwitchesQtWouldRemoveAndSeparatesFiles)
{
    const char* argv[] = {"varnel", "-style", "fusion", "-prepare", "/videos", "-serve", "song.mp3", "/abs/movie.mkv"};
    const LaunchSwitches switches(8, const_cast<char**>(argv));
    EXPECT_TRUE(switches.has("-serve"));
    EXPECT_TRUE(switches.has("-style"));
    EXPECT_FALSE(switches.has("-toolsetup-test"));
    EXPECT_EQ(switches.valueAfter("-prepare").value(), "/videos");
    EXPECT_FALSE(switches.valueAfter("/abs/movie.mkv").has_value());
    // "fusion" follows a Qt switch and is taken as a file name only because "-style" is not ours;
    // files are what the user named that are not switches or their values.
    EXPECT_EQ(switches.files(), QStringList({"fusion", "song.mp3", "/abs/movie.mkv"}));
}
