// Bitmap loading as on every platform: the file read as a regular file only,
// its layout checked (BmpFile.h), the direct-colour kinds decoded by our own
// code, and the palette and run-length kinds by the Windows Imaging
// Component's BMP decoder.
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "platform/BmpFile.h"
#include "platform/ImageLoader.h"
#include "platform/RegularFile.h"

namespace zv {
namespace {

// Releases a COM interface at the end of its scope.
template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_) p_->Release();
  }
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// COM on this thread for the length of one load. A thread that has COM in
// the other apartment model already (a window thread, say) keeps it.
class ComScope {
 public:
  ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool Usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT hr_;
};

// The palette and run-length kinds, from the file's bytes in memory.
LoadResult DecodeWithWic(std::span<const std::uint8_t> file, int width, int height, RgbImage& out) {
  ComScope com;
  if (!com.Usable()) return LoadResult::NotLoadable;
  Com<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.Out())))) {
    return LoadResult::NotLoadable;
  }
  Com<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.Out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size())))) {
    return LoadResult::NotLoadable;
  }
  // The BMP decoder by name, not by what the content looks like.
  Com<IWICBitmapDecoder> decoder;
  if (FAILED(::CoCreateInstance(CLSID_WICBmpDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(decoder.Out()))) ||
      FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand))) {
    return LoadResult::NotLoadable;
  }
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.Out()))) return LoadResult::NotLoadable;
  // A top-down bitmap is reported the right way up, with a positive height.
  UINT w = 0, h = 0;
  if (FAILED(frame->GetSize(&w, &h)) || static_cast<int>(w) != width || static_cast<int>(h) != height) {
    return LoadResult::NotLoadable;
  }
  Com<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.Out())) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return LoadResult::NotLoadable;
  }
  const UINT stride = w * 4;
  std::vector<BYTE> bgra(static_cast<std::size_t>(stride) * h);
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(bgra.size()), bgra.data()))) {
    return LoadResult::NotLoadable;
  }
  RgbImage result;
  result.width = width;
  result.height = height;
  result.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::uint8_t* dst = result.rgb.data();
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    *dst++ = bgra[i + 2];
    *dst++ = bgra[i + 1];
    *dst++ = bgra[i];
  }
  out = std::move(result);
  return LoadResult::Ok;
}

class WicImageLoader final : public ImageLoader {
 public:
  LoadResult LoadBmp(const std::string& path, int width, int height, RgbImage& out) override {
    FileRead read = ReadRegularFile(path, kMaxBmpFileBytes);
    if (read.status != FileReadStatus::Ok) return LoadResult::NotLoadable;
    // The same checks as every loader, before any decoder sees the file.
    BmpLayout layout;
    LoadResult checked = InspectBmp(read.bytes, width, height, layout);
    if (checked != LoadResult::Ok) return checked;
    if (layout.DirectColour()) {
      DecodeDirectColour(read.bytes, layout, out);
      return LoadResult::Ok;
    }
    return DecodeWithWic(read.bytes, width, height, out);
  }
};

}  // namespace

std::unique_ptr<ImageLoader> MakeImageLoader() { return std::make_unique<WicImageLoader>(); }

}  // namespace zv
