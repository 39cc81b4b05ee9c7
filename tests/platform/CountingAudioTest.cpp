#include <gtest/gtest.h>

#include "platform/headless/CountingAudio.h"

namespace {

// A headless town plays a clip for every payout: hours of play must not keep every name.
TEST(CountingAudio, CountsEveryClipButKeepsTheOrderOnlyWhenAsked) {
  platform::CountingAudio audio;
  const char* const clips[] = {"coin", "coin", "star", "coin", "horn"};
  for (int round = 0; round < 20000; ++round) {
    for (const char* clip : clips) audio.Play(clip);
  }
  EXPECT_TRUE(audio.heard.empty());
  EXPECT_EQ(audio.Count("coin"), 60000);
  EXPECT_EQ(audio.Count("star"), 20000);
  EXPECT_EQ(audio.Count("tap"), 0);
  EXPECT_EQ(audio.Total(), 100000);

  audio.recordOrder = true;
  audio.Play("tap");
  audio.SetEffectsOn(false);
  audio.Play("coin");
  EXPECT_EQ(audio.heard, std::vector<std::string>{"tap"});
  EXPECT_EQ(audio.unheard, 1);
  EXPECT_EQ(audio.Count("coin"), 60000) << "a clip played while effects are off is not heard";
}

}  // namespace
