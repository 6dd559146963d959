#include "LmpPlugin/IOParameter.h"

#include <tessel/ImagePackets.h>

#include <fmt/format.h>

#include <optional>
#include <stdexcept>
#include <utility>

namespace LmpPlugin {

// A plug-in's boxes are handed to the live preview as its overlay record without conversion.
static_assert(sizeof(IOBoundingBox) == sizeof(THUMBNAIL_OVERLAY_ENTRY));
static_assert(offsetof(IOBoundingBox, colour) == offsetof(THUMBNAIL_OVERLAY_ENTRY, colour));
static_assert(offsetof(IOBoundingBox, lineWidth) == offsetof(THUMBNAIL_OVERLAY_ENTRY, lineWidth));
static_assert(offsetof(IOBoundingBox, x) == offsetof(THUMBNAIL_OVERLAY_ENTRY, x));
static_assert(offsetof(IOBoundingBox, y) == offsetof(THUMBNAIL_OVERLAY_ENTRY, y));
static_assert(offsetof(IOBoundingBox, width) == offsetof(THUMBNAIL_OVERLAY_ENTRY, boxWidth));
static_assert(offsetof(IOBoundingBox, height) == offsetof(THUMBNAIL_OVERLAY_ENTRY, boxHeight));
static_assert(sizeof(IOBoundingBoxList) == sizeof(THUMBNAIL_OVERLAY));
static_assert(offsetof(IOBoundingBoxList, count) == offsetof(THUMBNAIL_OVERLAY, count));
static_assert(alignof(IOBoundingBoxList) == alignof(THUMBNAIL_OVERLAY));

namespace {

// The alternative of IOValue that a type's values hold; none for a number that names no type.
std::optional<std::size_t> alternativeOf(IOType type) {
    switch (type) {
    case IOType::Frame:
        return 0;
    case IOType::BoundingBoxList:
        return 1;
    }
    return std::nullopt;
}

} // namespace

IOParameter::IOParameter(std::string name, IOType type) : name_(std::move(name)), type_(type), value_() {}

IOParameter::IOParameter(const IOParameter& other) = default;
IOParameter::IOParameter(IOParameter&& other) noexcept = default;
IOParameter& IOParameter::operator=(const IOParameter& other) = default;
IOParameter& IOParameter::operator=(IOParameter&& other) noexcept = default;
IOParameter::~IOParameter() = default;

std::string IOParameter::GetName() const {
    return name_;
}
IOType IOParameter::GetType() const {
    return type_;
}
IOValue IOParameter::GetValue() const {
    return value_;
}

void IOParameter::SetValue(IOType type, const IOValue& value) {
    if (type != type_) {
        throw std::runtime_error(fmt::format("Invalid IO type. Got {} expected {}",
                                             static_cast<int32_t>(type), static_cast<int32_t>(type_)));
    }
    // As with parameters: a value of another kind would be stored as a success and fail every later reader.
    if (alternativeOf(type) != value.index()) {
        throw std::runtime_error(fmt::format("Invalid IO value. Got alternative {} for type {}",
                                             value.index(), static_cast<int32_t>(type)));
    }
    // Readers copy the first count boxes; a count beyond the list would send them past its end.
    if (const auto* list = std::get_if<IOBoundingBoxList>(&value);
        list != nullptr && list->count > kMaxBoundingBoxes) {
        throw std::runtime_error(fmt::format("Invalid IO value. Bounding-box count {} exceeds {}",
                                             list->count, kMaxBoundingBoxes));
    }
    value_ = value;
}

} // namespace LmpPlugin
