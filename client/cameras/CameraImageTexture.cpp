#include "cameras/CameraImageTexture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace vela {

namespace {

// OpenGL ES names it GL_BGRA_EXT (GL_EXT_texture_format_BGRA8888); desktop OpenGL has it since 1.2.
constexpr GLenum kBgra = 0x80E1;

} // namespace

CameraImageTexture::~CameraImageTexture() {
    // Nodes, and with them their textures, are destroyed by the scene graph with its context current; a
    // texture outliving its context went with the context.
    if (id_ != 0 && QOpenGLContext::currentContext() != nullptr) {
        QOpenGLContext::currentContext()->functions()->glDeleteTextures(1, &id_);
    }
}

void CameraImageTexture::setImage(const QImage& image) {
    pending_ = image;
    size_ = image.size();
}

bool CameraImageTexture::updateTexture() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (pending_.isNull() || context == nullptr) {
        return false;
    }
    QOpenGLFunctions* gl = context->functions();
    // The frame's pixels are B, G, R, X bytes, as OpenGL's BGRA reads them; an OpenGL ES without BGRA
    // textures gets them swapped into RGBA order once here.
    QImage pixels = pending_;
    GLenum format = kBgra;
    GLenum internalFormat = GL_RGBA;
    if (context->isOpenGLES()) {
        if (context->hasExtension(QByteArrayLiteral("GL_EXT_texture_format_BGRA8888"))) {
            internalFormat = kBgra;
        } else {
            pixels = pending_.convertToFormat(QImage::Format_RGBX8888);
            format = GL_RGBA;
        }
    }
    if (id_ == 0) {
        gl->glGenTextures(1, &id_);
    }
    gl->glBindTexture(GL_TEXTURE_2D, id_);
    // A 32-bit image's lines are whole multiples of four bytes, OpenGL's default row alignment.
    if (allocated_ != pixels.size()) {
        gl->glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), pixels.width(),
                         pixels.height(), 0, format, GL_UNSIGNED_BYTE, pixels.constBits());
        allocated_ = pixels.size();
        updateBindOptions(true);
    } else {
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixels.width(), pixels.height(), format, GL_UNSIGNED_BYTE,
                            pixels.constBits());
    }
    pending_ = QImage();
    return true;
}

void CameraImageTexture::bind() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr) {
        return;
    }
    // Normally uploaded already while the frame was prepared; a texture bound before that uploads here.
    if (!updateTexture()) {
        context->functions()->glBindTexture(GL_TEXTURE_2D, id_);
    }
    updateBindOptions();
}

} // namespace vela
