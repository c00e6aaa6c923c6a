// The parameter image: which words came from the drive, as the change journal
// takes its old values from it.
#include <gtest/gtest.h>

#include "drive/app/param_image.h"

namespace {

TEST(ParamImage, OnlyWordsTheDriveGaveCountAsItsOwn) {
    ParamImage image;
    image.Put(3, 7);      // a starting value
    image.Set(4, -2);     // read from the drive
    image.Set(499, 100);  // the last word
    EXPECT_EQ(image[3], 7);
    EXPECT_FALSE(image.FromDrive(3));
    EXPECT_EQ(image[4], -2);
    EXPECT_TRUE(image.FromDrive(4));
    EXPECT_TRUE(image.FromDrive(499));
    EXPECT_FALSE(image.FromDrive(ParamImage::kSize)) << "beyond the image is never the drive's";
    EXPECT_FALSE(image.FromDrive(65535));

    const auto words = image.Words();
    EXPECT_EQ(words[3], 7);
    EXPECT_EQ(words[4], -2);
    EXPECT_EQ(words[499], 100);

    image.Clear();
    EXPECT_EQ(image[4], 0);
    EXPECT_FALSE(image.FromDrive(4));
    EXPECT_FALSE(image.FromDrive(499));
}

}  // namespace
