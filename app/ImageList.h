#pragma once
// Square images of one size, the stand-in for a system image list. The images are 32-bit premultiplied
// ARGB images, not pixmaps, so a copy taken out of a list may be used on any thread.
#include <QImage>
#include <QList>

class CImageList
{
public:
    explicit CImageList(int nPixels = 0) : m_nPixels(nPixels) {}

    // Empties the list and gives it a new size.
    void Create(int nPixels);
    int GetPixels() const { return m_nPixels; }
    int GetImageCount() const { return int(m_images.size()); }
    // Appends the image, scaled to the list's size when it has another; returns its index.
    int Add(const QImage& image);
    // Image i as it is drawn normally; a null image for an index outside the list.
    QImage GetIcon(int i) const;

private:
    int m_nPixels;
    QList<QImage> m_images;
};
