// What the main window holds between operations: the window's state value,
// the kind of the transfer begun last, and the firmware image and picture
// loaded for the transfers, with the files they came from.
#pragma once

#include <cstdint>
#include <memory>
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

// Changed only by the window's handlers on the UI thread. The firmware
// image and the picture are the payloads their files were read into (or a
// test put in place), shared read-only with a transfer's worker as they
// are, never copied; a new file replaces the payload, never its bytes.
class TransferState {
 public:
  using Payload = zv::job::Payload;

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

  // The parsed firmware image, exactly the bytes the upgrade sends.
  const std::vector<std::uint8_t>& FirmwareData() const { return m_firmware->data; }
  int FirmwareLength() const { return static_cast<int>(m_firmware->data.size()); }
  const std::shared_ptr<const Payload>& Firmware() const { return m_firmware; }
  const std::string& FirmwarePath() const { return m_strFirmwarePath; }
  void SetFirmwarePath(std::string path) { m_strFirmwarePath = std::move(path); }
  void LoadFirmware(std::shared_ptr<const Payload> image) {
    m_firmware = image ? std::move(image) : std::make_shared<const Payload>();
  }
  // A file that failed to parse leaves no image behind.
  void ClearFirmware() { m_firmware = std::make_shared<const Payload>(); }

  // The converted picture, always the full screen's bytes.
  const std::vector<std::uint8_t>& ImageData() const { return m_picture->data; }
  const std::shared_ptr<const Payload>& Picture() const { return m_picture; }
  const std::string& ImagePath() const { return m_strImagePath; }
  void SetImagePath(std::string path) { m_strImagePath = std::move(path); }
  // `picture` holds the full screen's bytes (a file read for the transfer).
  void LoadPicture(std::shared_ptr<const Payload> picture) { m_picture = std::move(picture); }

 private:
  static std::shared_ptr<const Payload> BlankScreen() {
    auto blank = std::make_shared<Payload>();
    blank->data.assign(kImageBytes, 0);
    return blank;
  }

  int m_nState = STATE_DISCONNECTED;
  int m_transferState = STATE_IDLE;
  std::shared_ptr<const Payload> m_firmware = std::make_shared<const Payload>();
  std::string m_strFirmwarePath;
  std::shared_ptr<const Payload> m_picture = BlankScreen();
  std::string m_strImagePath;
};
