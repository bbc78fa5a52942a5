// Bitmap loading through the Windows Imaging Component: the BMP decoder is
// chosen by name, not by content, so a PNG named .bmp is refused as it is
// elsewhere; the header's size is checked before any pixel is decoded.
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/ImageLoader.h"
#include "platform/win32/WinText.h"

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

class WicImageLoader final : public ImageLoader {
 public:
  LoadResult LoadBmp(const std::string& path, int width, int height, RgbImage& out) override {
    ComScope com;
    if (!com.Usable()) return LoadResult::NotLoadable;
    Com<IWICImagingFactory> factory;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.Out())))) {
      return LoadResult::NotLoadable;
    }
    Com<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.Out())) ||
        FAILED(stream->InitializeFromFilename(win::Widen(path).c_str(), GENERIC_READ))) {
      return LoadResult::NotLoadable;
    }
    Com<IWICBitmapDecoder> decoder;
    if (FAILED(::CoCreateInstance(CLSID_WICBmpDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(decoder.Out()))) ||
        FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand))) {
      return LoadResult::NotLoadable;
    }
    Com<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.Out()))) return LoadResult::NotLoadable;
    // The size as the header states it; a top-down bitmap is reported the
    // right way up with a positive height.
    UINT w = 0, h = 0;
    if (FAILED(frame->GetSize(&w, &h)) || w == 0 || h == 0) return LoadResult::NotLoadable;
    if (static_cast<int>(w) != width || static_cast<int>(h) != height) return LoadResult::WrongSize;

    // True colours, straight alpha: the colour bytes of a 32-bit pixel are
    // kept whatever its fourth byte says.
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
    result.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    std::uint8_t* dst = result.rgb.data();
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
      *dst++ = bgra[i + 2];
      *dst++ = bgra[i + 1];
      *dst++ = bgra[i];
    }
    out = std::move(result);
    return LoadResult::Ok;
  }
};

}  // namespace

std::unique_ptr<ImageLoader> MakeImageLoader() { return std::make_unique<WicImageLoader>(); }

}  // namespace zv
