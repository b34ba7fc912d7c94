// The snapshot's file names, always in the process's current working directory.
#pragma once

inline constexpr const char *snapshotBitmapName = "ImagemCapturada.bmp";
inline constexpr const char *snapshotJpegName = "ImagemCapturada.jpg";
