#pragma once
// A camera image as one OpenGL texture that lives as long as its painter's node: each new image is written
// into the same texture (re-specified only when its size changes), where a texture made for every image
// would cost the driver a new allocation, cleared, and its release, for every image shown. Render thread
// only; the OpenGL context is current wherever the scene graph calls it.

#include <QImage>
#include <QSGDynamicTexture>
#include <QSize>

namespace vela {

class CameraImageTexture : public QSGDynamicTexture {
    Q_OBJECT

public:
    CameraImageTexture() = default;
    ~CameraImageTexture() override;

    // The image to show from the next upload on: a shared copy of a 32-bit image (Format_RGB32), held until
    // updateTexture has uploaded it, then let go so that its owner may write its pixels again.
    void setImage(const QImage& image);

    // Uploads the image set last, if any; returns whether the texture changed. Called while the scene graph
    // prepares a frame, after the GUI thread went on.
    bool updateTexture() override;

    int textureId() const override { return static_cast<int>(id_); }
    QSize textureSize() const override { return size_; }
    bool hasAlphaChannel() const override { return false; }
    bool hasMipmaps() const override { return false; }
    void bind() override;

private:
    QImage pending_;
    unsigned int id_ = 0;
    QSize size_;
    // The texture's storage has the size of size_; a new size re-specifies it.
    QSize allocated_;
};

} // namespace vela
