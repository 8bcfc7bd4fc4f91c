/*
 * Checks the fixed tables behind the editing choices: the raw strings that turn into enum cases
 * and back, the labels and their order, and the numbers derived from a case, such as aspects, size
 * caps and the quality factor. The tests are plain calls that share no state, so they can run in
 * any order. Most expected strings and numbers are written out by hand, so editing a table entry
 * fails a test here, while the round trip walks the case lists themselves.
 */
#include "mediaedit/EditOptions.h"
#include "mediaedit/EditRules.h"
#include "mediaedit/Soundtrack.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace varnel;

TEST(EditOptionsTest, RawValueLookupAcceptsOnlyTheExactRawString)
{
    // The raw string differs from the label: "p1080" finds the case, but "1080p", which is what
    // label() returns for it, does not.
    EXPECT_EQ(optionFromRawValue<EditResolution>(QStringLiteral("p1080")), EditResolution::P1080);
    EXPECT_EQ(optionFromRawValue<EditResolution>(QStringLiteral("1080p")), std::nullopt);
    // Matching is case-sensitive and trims nothing, and a null string gives nullopt instead of
    // falling back to a default case.
    EXPECT_EQ(optionFromRawValue<EditFrame>(QStringLiteral("Auto")), std::nullopt);
    EXPECT_EQ(optionFromRawValue<EditFrame>(QStringLiteral(" auto")), std::nullopt);
    EXPECT_EQ(optionFromRawValue<EditFrame>(QString()), std::nullopt);
    EXPECT_EQ(optionFromRawValue<CropShape>(QStringLiteral("social")), CropShape::Social);
    EXPECT_EQ(Soundtrack::modeFromRawValue(QStringLiteral("mix")), Soundtrack::Mode::Mix);
    EXPECT_EQ(Soundtrack::modeFromRawValue(QStringLiteral("Mix")), std::nullopt);
}

TEST(EditOptionsTest, EveryCaseReadsBackFromItsRawValue)
{
    // The loops walk `all`, so a case added there is covered without touching this test.
    for (auto value : EditOptionCases<EditFrame>::all)
        EXPECT_EQ(optionFromRawValue<EditFrame>(rawValue(value)), value);
    for (auto value : EditOptionCases<EditFrameMode>::all)
        EXPECT_EQ(optionFromRawValue<EditFrameMode>(rawValue(value)), value);
    for (auto value : EditOptionCases<EditJoinSize>::all)
        EXPECT_EQ(optionFromRawValue<EditJoinSize>(rawValue(value)), value);
    for (auto value : EditOptionCases<EditQuality>::all)
        EXPECT_EQ(optionFromRawValue<EditQuality>(rawValue(value)), value);
    for (auto value : EditOptionCases<EditCodec>::all)
        EXPECT_EQ(optionFromRawValue<EditCodec>(rawValue(value)), value);
}

TEST(EditOptionsTest, CasesComeInTheOrderPickersShowThem)
{
    std::vector<QString> shapes;
    for (auto shape : EditOptionCases<CropShape>::all)
        shapes.push_back(rawValue(shape));
    // Comparing whole vectors pins the order as well as the contents.
    EXPECT_EQ(shapes, (std::vector<QString>{"phone", "social", "square", "classic", "wide", "original"}));
    std::vector<QString> resolutions;
    for (auto resolution : EditOptionCases<EditResolution>::all)
        resolutions.push_back(label(resolution));
    EXPECT_EQ(resolutions, (std::vector<QString>{"Original", "1080p", "720p", "480p"}));
    EXPECT_EQ(label(EditFrameMode::Space), QStringLiteral("Keep size · add space"));
    EXPECT_EQ(label(EditQuality::Small), QStringLiteral("Smaller file"));
    EXPECT_EQ(label(EditCodec::Hevc), QStringLiteral("HEVC"));
}

TEST(EditOptionsTest, CropShapesCarryTheirNamesAndAspects)
{
    struct Case {
        CropShape shape;
        const char* label;
        const char* detail;
        double aspect;
        const char* fileTag;
    };
    // Name and ratio trade places between rows: Phone and Square are labelled by name, while
    // Social, Classic and Wide are labelled by ratio and carry the name as detail.
    const Case cases[] = {
        {CropShape::Phone, "Phone", "9:16", 0.5625, "portrait"},
        {CropShape::Social, "4:5", "Portrait", 0.8, "4x5"},
        {CropShape::Square, "Square", "1:1", 1.0, "square"},
        {CropShape::Classic, "4:3", "Classic", 1.3333333333333333, "4x3"},
        {CropShape::Wide, "16:9", "Wide", 1.7777777777777777, "16x9"},
        {CropShape::Original, "Original", "No crop", 2.35, "original"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(label(c.shape), QString::fromUtf8(c.label));
        EXPECT_EQ(cropDetail(c.shape), QString::fromUtf8(c.detail));
        // 2.35 stands for the source's own aspect. Only Original hands it back; the others ignore
        // it and give width over height, as 9 / 16 = 0.5625.
        EXPECT_DOUBLE_EQ(cropAspect(c.shape, 2.35), c.aspect);
        EXPECT_EQ(cropFileTag(c.shape), QString::fromUtf8(c.fileTag));
    }
}

TEST(EditOptionsTest, FrameAspectsCapsAndStandardFrames)
{
    // Auto has no aspect of its own, so the optional must be checked before it is dereferenced.
    EXPECT_EQ(EditRules::frameAspect(EditFrame::Auto), std::nullopt);
    EXPECT_DOUBLE_EQ(*EditRules::frameAspect(EditFrame::Portrait), 0.5625);
    EXPECT_DOUBLE_EQ(*EditRules::frameAspect(EditFrame::Landscape), 16.0 / 9.0);
    // "No cap" is the largest double in both directions, not zero or an empty optional, so taking
    // a minimum against it changes nothing.
    const double none = std::numeric_limits<double>::max();
    EXPECT_EQ(EditRules::caps(EditResolution::Original), (PictureSize{none, none}));
    EXPECT_EQ(EditRules::standardFrame(EditResolution::Original), (PictureSize{1280, 720}));
    // 480 lines at 16:9 would be 853.33 wide; the cap is the next even number, 854.
    EXPECT_EQ(EditRules::caps(EditResolution::P480), (PictureSize{854, 480}));
    EXPECT_DOUBLE_EQ(qualityFactor(EditQuality::High), 2.0);
}
