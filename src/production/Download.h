// The download machinery shared by the picture and the firmware transfers:
// the shared values, the worker loop and its data frames.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/Shell.h"

inline constexpr int kImageWidth = 400;  // the boot screen, RGB565
inline constexpr int kImageHeight = 240;
inline constexpr int kImageBytes = kImageWidth * kImageHeight * 2;  // 192000
inline constexpr std::size_t kFirmwareCapacity = 524288;  // 0x80000

// Shared between the UI thread and a worker.
extern std::atomic<int> g_nDownloadSent;
extern std::atomic<int> g_nDownloadTotal;
extern std::atomic<bool> g_bImageStop;
extern std::atomic<bool> g_bFirmwareStop;

// Their data: written by the UI thread before a worker exists.
extern std::array<std::uint8_t, kImageBytes> g_ImageData;
extern std::string g_strImagePath;
extern std::vector<std::uint8_t> g_FirmwareData;

// Worker bodies. Each streams its data in data frames, one reply per frame,
// and posts WM_DOWNLOAD_PROGRESS per accepted frame, then exactly one of
// WM_DOWNLOAD_DONE, WM_DOWNLOAD_ABORT or WM_DOWNLOAD_FAILED as its last act.
void ImageDownloadThread(zv::Shell* window);
void FirmwareDownloadThread(zv::Shell* window);
