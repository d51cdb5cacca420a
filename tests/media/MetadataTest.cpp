// Tags, duration and bit rate of audio files.
#include <gtest/gtest.h>

#include "media/MediaFixtures.hpp"

namespace tlv {
namespace {

TEST(Metadata, TagsComeFromTheFileAndNumbersFromTheirLeadingDigits) {
  auto mf = test::startedMF();
  ASSERT_TRUE(mf);
  for (const char* name : {"tagged.mp3", "tagged.m4a"}) {
    SCOPED_TRACE(name);
    const Optional<AudioMetadata> meta = mf->getAudioMetadata(test::fixture(name));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->title, u"夜の歌");
    EXPECT_EQ(meta->artist, u"Artist");
    EXPECT_EQ(meta->album, u"Album");
    EXPECT_EQ(meta->albumArtist, u"Album Artist");
    ASSERT_TRUE(meta->year);
    EXPECT_EQ(*meta->year, 2021u);
    ASSERT_TRUE(meta->trackNumber);
    EXPECT_EQ(*meta->trackNumber, 3u); // "3/12"
    EXPECT_NEAR(meta->durationMs, 1000.0, 60.0);
    EXPECT_GT(meta->bitrate, 16000u);
  }
}

TEST(Metadata, AFileWithoutTagsHasOnlyItsDurationAndBitRate) {
  auto mf = test::startedMF();
  ASSERT_TRUE(mf);
  const Optional<AudioMetadata> meta = mf->getAudioMetadata(test::fixture("stereo.mp3"));
  ASSERT_TRUE(meta);
  EXPECT_TRUE(meta->title.empty());
  EXPECT_TRUE(meta->artist.empty());
  EXPECT_TRUE(meta->album.empty());
  EXPECT_TRUE(meta->albumArtist.empty());
  EXPECT_FALSE(meta->year);
  EXPECT_FALSE(meta->trackNumber);
  EXPECT_NEAR(meta->durationMs, 1000.0, 60.0);
  EXPECT_EQ(meta->bitrate, 128000u);
}

// The component's early return is tested against a counter: the hook stands where the layer would
// open a file, so a count of zero after the empty path shows that the layer was not reached.
TEST(Metadata, TheEmptyPathGivesNoneWithoutAskingTheLayer) {
  test::PatchedMedia media;
  int opens = 0;
  // Returning null makes every open fail, which the second call below needs to get its logged
  // line.
  media.replaced.openInput = [&](const platform::media::InputIO&) -> platform::media::Input* {
    ++opens;
    return nullptr;
  };
  auto mf = test::startedMF(media);
  ASSERT_TRUE(mf);
  test::FailLines log;
  EXPECT_FALSE(mf->getAudioMetadata(u""));
  EXPECT_EQ(opens, 0);
  EXPECT_TRUE(log.lines().empty());
  // A real path through the same hook raises the count to 1 and logs the failure, so the zero
  // above is not due to a hook that is never called.
  EXPECT_FALSE(mf->getAudioMetadata(test::fixture("tagged.mp3")));
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(log.lines(), std::vector<String>{u"Failed: CreateObjectFromURL()"});
}

// A key given twice is a list: the field stays empty, the others are read.
TEST(Metadata, ATagGivenTwiceStaysEmpty) {
  test::PatchedMedia media;
  // Only the reading of the info is replaced. The real file is still opened, but its own tags and
  // length play no part.
  media.replaced.readInfo = [](platform::media::Input*, platform::media::MediaInfo& info) {
    info.durationUs = 2'500'000;
    info.bitRate = 96000;
    // Keys match whatever their case, so "ARTIST" and "artist" count as one key given twice. "x7"
    // has no leading digit and gives no track number, while "1999-02-03" stops at the dash and
    // gives 1999.
    info.tags = {{"ARTIST", "One"}, {"title", "Song"}, {"artist", "Two"}, {"track", "x7"}, {"date", "1999-02-03"}};
    return true;
  };
  auto mf = test::startedMF(media);
  ASSERT_TRUE(mf);
  const Optional<AudioMetadata> meta = mf->getAudioMetadata(test::fixture("stereo.mp3"));
  ASSERT_TRUE(meta);
  EXPECT_TRUE(meta->artist.empty());
  EXPECT_EQ(meta->title, u"Song");
  EXPECT_FALSE(meta->trackNumber);
  EXPECT_EQ(meta->year.value_or(0), 1999u);
  // The layer reports microseconds and the metadata holds milliseconds: 2,500,000 / 1000 = 2500.
  EXPECT_EQ(meta->durationMs, 2500u);
  EXPECT_EQ(meta->bitrate, 96000u);
}

} // namespace
} // namespace tlv
