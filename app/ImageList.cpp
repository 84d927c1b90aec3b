/*
 * Keeps square images in the order they were added; an index returned by Add is valid for GetIcon
 * until Create empties the list.
 */
#include "app/ImageList.h"

void CImageList::Create(int nPixels)
{
    m_nPixels = nPixels;
    m_images.clear();
}

int CImageList::Add(const QImage& image)
{
    QImage fitted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The aspect ratio is ignored, so an oblong image is stretched.
    if (fitted.size() != QSize(m_nPixels, m_nPixels))
        fitted = fitted.scaled(m_nPixels, m_nPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_images.append(fitted);
    return GetImageCount() - 1;
}

QImage CImageList::GetIcon(int i) const
{
    return i >= 0 && i < GetImageCount() ? m_images.at(i) : QImage();
}
