#pragma once

#include <functional>

class QWidget;

namespace photo_detail {

// The "Face recognition" card at the top of the Face Recognition section: how many faces
// are stored for the photo and the scan button ("Scan for Faces", "Rescan Faces", or a
// disabled "Scanning..." with a progress ring while a scan runs).
QWidget *faceScanCard(int faceCount, bool scanning, std::function<void()> onScan);

} // namespace photo_detail
