// What the main window holds between operations: the window's state value,
// the kind of the transfer begun last, and the firmware image and picture
// loaded for the transfers, with the files they came from.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "job/Job.h"
#include "production/Download.h"

// Window state value. The scripted mode's `dump` prints it as it is.
enum : int {
  STATE_IDLE = 0,
  STATE_DISCONNECTED = 1,
  STATE_IMAGE_DOWNLOAD = 4,
  STATE_FIRMWARE_DOWNLOAD = 6,
};

// Changed only by the window's handlers on the UI thread; a transfer's
// worker shares the firmware's payload (read-only), and gets a copy of the
// picture, never a reference into here.
class TransferState {
 public:
  using Picture = std::array<std::uint8_t, kImageBytes>;

  // STATE_IDLE, STATE_DISCONNECTED, or the kind of the running transfer.
  int Value() const { return m_nState; }
  bool IsConnected() const { return m_nState != STATE_DISCONNECTED; }
  bool IsIdle() const { return m_nState == STATE_IDLE; }
  // STATE_IMAGE_DOWNLOAD or STATE_FIRMWARE_DOWNLOAD: the transfer begun
  // last, kept after it ended so its controls can be restored; STATE_IDLE
  // before the first.
  int LastTransfer() const { return m_transferState; }

  // The handshake was answered: connected and idle.
  void OnConnected() { m_nState = STATE_IDLE; }
  void OnDisconnected() { m_nState = STATE_DISCONNECTED; }
  // `kind`: STATE_IMAGE_DOWNLOAD or STATE_FIRMWARE_DOWNLOAD.
  void OnTransferStarted(int kind) {
    m_transferState = kind;
    m_nState = kind;
  }
  // Back to idle, unless the port was lost on the way: the disconnected
  // state stays. False then.
  bool OnTransferEnded() {
    if (m_nState == STATE_DISCONNECTED) return false;
    m_nState = STATE_IDLE;
    return true;
  }

  // The parsed firmware image, exactly the bytes the upgrade sends: the
  // payload its file was read into, shared with the transfer's worker as
  // it is, never copied.
  const std::vector<std::uint8_t>& FirmwareData() const { return m_firmware->data; }
  int FirmwareLength() const { return static_cast<int>(m_firmware->data.size()); }
  const std::shared_ptr<const zv::job::Payload>& Firmware() const { return m_firmware; }
  const std::string& FirmwarePath() const { return m_strFirmwarePath; }
  void SetFirmwarePath(std::string path) { m_strFirmwarePath = std::move(path); }
  void LoadFirmware(std::shared_ptr<const zv::job::Payload> image) {
    m_firmware = image ? std::move(image) : std::make_shared<const zv::job::Payload>();
  }
  void LoadFirmware(std::vector<std::uint8_t> image) {
    auto payload = std::make_shared<zv::job::Payload>();
    payload->path = m_strFirmwarePath;
    payload->data = std::move(image);
    m_firmware = std::move(payload);
  }
  // A file that failed to parse leaves no image behind.
  void ClearFirmware() { m_firmware = std::make_shared<const zv::job::Payload>(); }

  // The converted picture, always the full screen's bytes.
  const Picture& ImageData() const { return m_ImageData; }
  const std::string& ImagePath() const { return m_strImagePath; }
  void SetImagePath(std::string path) { m_strImagePath = std::move(path); }
  // Fills the picture from its first byte; bytes beyond `converted` stay.
  void LoadPicture(std::span<const std::uint8_t> converted) {
    std::copy_n(converted.begin(), std::min(converted.size(), m_ImageData.size()), m_ImageData.begin());
  }

 private:
  int m_nState = STATE_DISCONNECTED;
  int m_transferState = STATE_IDLE;
  std::shared_ptr<const zv::job::Payload> m_firmware = std::make_shared<const zv::job::Payload>();
  std::string m_strFirmwarePath;
  Picture m_ImageData{};
  std::string m_strImagePath;
};
