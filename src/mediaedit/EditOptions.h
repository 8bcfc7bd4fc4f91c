#pragma once

#include <QString>

#include <array>
#include <optional>

namespace varnel {

// The closed option sets of a video edit, a crop and a join. Each has a stored raw value (the
// id, case-sensitive), a display label where the editor shows one, and its cases in the order
// chips and pickers list them (EditOptionCases<E>::all). Pure; any thread.

enum class EditFrame { Auto, Portrait, Landscape };
enum class EditFrameMode { Space, Fill };
enum class EditJoinSize { Standard, Own };
enum class EditResolution { Original, P1080, P720, P480 };
enum class EditQuality { Match, Small, High };
enum class EditCodec { H264, Hevc };
enum class CropShape { Phone, Social, Square, Classic, Wide, Original };

template <typename E>
struct EditOptionCases;

template <>
struct EditOptionCases<EditFrame> {
    static constexpr std::array all{EditFrame::Auto, EditFrame::Portrait, EditFrame::Landscape};
};
template <>
struct EditOptionCases<EditFrameMode> {
    static constexpr std::array all{EditFrameMode::Space, EditFrameMode::Fill};
};
template <>
struct EditOptionCases<EditJoinSize> {
    static constexpr std::array all{EditJoinSize::Standard, EditJoinSize::Own};
};
template <>
struct EditOptionCases<EditResolution> {
    static constexpr std::array all{EditResolution::Original, EditResolution::P1080, EditResolution::P720,
                                    EditResolution::P480};
};
template <>
struct EditOptionCases<EditQuality> {
    static constexpr std::array all{EditQuality::Match, EditQuality::Small, EditQuality::High};
};
template <>
struct EditOptionCases<EditCodec> {
    static constexpr std::array all{EditCodec::H264, EditCodec::Hevc};
};
template <>
struct EditOptionCases<CropShape> {
    static constexpr std::array all{CropShape::Phone,   CropShape::Social, CropShape::Square,
                                    CropShape::Classic, CropShape::Wide,   CropShape::Original};
};

QString rawValue(EditFrame value);
QString rawValue(EditFrameMode value);
QString rawValue(EditJoinSize value);
QString rawValue(EditResolution value);
QString rawValue(EditQuality value);
QString rawValue(EditCodec value);
QString rawValue(CropShape value);

QString label(EditFrame value);
QString label(EditFrameMode value);
QString label(EditResolution value);
QString label(EditQuality value);
QString label(EditCodec value);
QString label(CropShape value);

// The case whose raw value is exactly `raw` (no trimming, no case folding), else nothing.
template <typename E>
std::optional<E> optionFromRawValue(const QString& raw)
{
    for (E value : EditOptionCases<E>::all) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

// The share of the source's data rate a quality aims at: 1.0, 0.5 or 2.0.
double qualityFactor(EditQuality quality);

// The crop shape's second name ("9:16", "Portrait", …), shown in crop titles and messages.
QString cropDetail(CropShape shape);
// Width ÷ height of the shape; `original` answers the source's own aspect unchanged.
double cropAspect(CropShape shape, double sourceAspect);
// The word that names a cropped file ("portrait", "4x5", …).
QString cropFileTag(CropShape shape);

} // namespace varnel
