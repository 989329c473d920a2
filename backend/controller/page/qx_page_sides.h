// The two sides of a page record as the page steps take them: an array of
// the two buffer pointers (front, back) and their byte counts, written back
// to the record however the pipeline ends.
#pragma once

#include "engine/imagedata.h"

#include <cstdint>

// Bytes an image holds by its geometry; 0 for a geometry without pixels.
inline int64_t ImageBytes(const QX_IMAGEDATA_PARAMETERS& g) {
    return g.iLines > 0 && g.iBytesPerLine > 0 ? int64_t(g.iLines) * g.iBytesPerLine : 0;
}

class PageSides {
public:
    explicit PageSides(IMAGEDATA* page) : m_page(page) {
        Load();
        m_images[0] = &m_image[0];
        m_images[1] = &m_image[1];
    }
    ~PageSides() { Store(); }
    // Around a step that works on the record's own side fields.
    void Store() {
        m_page->FrontImageData = reinterpret_cast<unsigned char*>(m_image[0]);
        m_page->BackImageData = reinterpret_cast<unsigned char*>(m_image[1]);
        m_page->FrontImageSize = m_image[0] ? m_size[0] : 0;
        m_page->BackImageSize = m_image[1] ? m_size[1] : 0;
    }
    void Load() {
        m_image[0] = reinterpret_cast<char*>(m_page->FrontImageData);
        m_image[1] = reinterpret_cast<char*>(m_page->BackImageData);
        m_size[0] = m_page->FrontImageSize;
        m_size[1] = m_page->BackImageSize;
    }
    PageSides(const PageSides&) = delete;
    PageSides& operator=(const PageSides&) = delete;

    char*** images() { return m_images; }
    char*& image(int side) { return m_image[side]; }
    uint32_t& size(int side) { return m_size[side]; }
    QX_IMAGEDATA_PARAMETERS& param(int side) { return side == 0 ? m_page->FrontParam : m_page->BackParam; }
    // After a step that replaced the buffer: its size follows the geometry.
    void Resized(int side) {
        const int64_t bytes = ImageBytes(param(side));
        m_size[side] = static_cast<uint32_t>(bytes > UINT32_MAX ? UINT32_MAX : bytes);
    }

private:
    IMAGEDATA* m_page;
    char* m_image[2];
    char** m_images[2];
    uint32_t m_size[2];
};
