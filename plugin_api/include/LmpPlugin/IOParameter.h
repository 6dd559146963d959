#pragma once
// Inputs and outputs of a plug-in: camera frames and lists of labelled boxes. The server sets the inputs
// before each Process call and reads the outputs after it.

#include "LmpPlugin/Export.h"

#include <Quorvane/QuorvaneFrame.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

namespace LmpPlugin {

enum class IOType : int32_t {
    Frame = 0,           // a Quorvane::CQuorvaneFrame
    BoundingBoxList = 1, // an IOBoundingBoxList
};

enum class IODirection : int32_t {
    Input = 0,
    Output = 1,
};

inline constexpr std::size_t kMaxBoundingBoxes = 10;

// One labelled box, in pixels of the full camera frame. Boxes travel to the client's live view byte for
// byte, so this layout is fixed: 280 bytes, no hidden padding.
struct IOBoundingBox {
    char label[256] = {};       // zero-terminated
    uint32_t colour = 0xFFFFFF; // 0xRRGGBB, of label and rectangle
    uint8_t lineWidth = 1;      // passed on to the client unchanged
    uint8_t pad0[3] = {};
    int32_t x = 0; // left edge
    int32_t y = 0; // top edge
    int32_t width = 0;
    int32_t height = 0;
};
static_assert(sizeof(IOBoundingBox) == 280);
static_assert(offsetof(IOBoundingBox, colour) == 256 && offsetof(IOBoundingBox, lineWidth) == 260);
static_assert(offsetof(IOBoundingBox, x) == 264 && offsetof(IOBoundingBox, height) == 276);

// Up to ten boxes; the first count of them are valid. 2804 bytes.
struct IOBoundingBoxList {
    IOBoundingBox boxes[kMaxBoundingBoxes];
    uint32_t count = 0;
};
static_assert(sizeof(IOBoundingBoxList) == 2804 && offsetof(IOBoundingBoxList, count) == 2800);
static_assert(std::is_trivially_copyable_v<IOBoundingBoxList> &&
              std::is_standard_layout_v<IOBoundingBoxList>);

using IOValue = std::variant<Quorvane::CQuorvaneFrame, IOBoundingBoxList>;

class LMP_API IOParameter {
public:
    // Holds a default frame until it is first set, whatever its type.
    IOParameter(std::string name, IOType type);
    IOParameter(const IOParameter& other);
    IOParameter(IOParameter&& other) noexcept;
    IOParameter& operator=(const IOParameter& other);
    IOParameter& operator=(IOParameter&& other) noexcept;
    ~IOParameter();

    std::string GetName() const;
    IOType GetType() const;
    IOValue GetValue() const;

    // Stores the value when type is the declared one and the value holds that type's alternative (a list
    // with at most ten boxes); otherwise throws std::runtime_error and keeps the old value.
    void SetValue(IOType type, const IOValue& value);

private:
    std::string name_;
    IOType type_;
    IOValue value_;
};

} // namespace LmpPlugin
