// The authenticator link of the two-factor set-up turned into its QR picture at scale 10, as the
// set-up screen does (the text's Latin-1 bytes encoded at level M, the modules drawn black on
// white with the quiet zone), 200 times; against the bare library's encoding of the same bytes
// plus one filled Cairo rectangle a dark module on a white surface of the same size, in the
// same run, as "ratio" (ours over the plain one; the goal is 2 or less).

#include <cairo.h>
#include <qrencode.h>

#include <memory>
#include <string>

#include "app/core/foundation/images/CIImageQRCode.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/graphics/Image.h"

namespace orv::bench {
namespace {

constexpr int kPictures = 200;
constexpr int kScale = 10;
constexpr int kQuietZone = 4;
// A link as the session makes it: an e-mail address percent-encoded, a 32-letter secret.
constexpr const char* kLink =
    "otpauth://totp/Orvane:pat.example%40example.com?secret=JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP&issuer=Orvane";

// The library's symbol drawn module for module with Cairo; answers the dark modules drawn.
size_t plainPicture(const std::string& text) {
    QRcode* symbol = QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                       0, QR_ECLEVEL_M);
    if (!symbol) return 0;
    const int side = (symbol->width + 2 * kQuietZone) * kScale;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    size_t dark = 0;
    for (int y = 0; y < symbol->width; ++y) {
        for (int x = 0; x < symbol->width; ++x) {
            if ((symbol->data[y * symbol->width + x] & 1) == 0) continue;
            cairo_rectangle(cr, (x + kQuietZone) * kScale, (y + kQuietZone) * kScale, kScale, kScale);
            cairo_fill(cr);
            ++dark;
        }
    }
    cairo_surface_flush(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    QRcode_free(symbol);
    return dark;
}

void BM_AuthenticatorLinkPictureVersusPlainEncodeAndDraw(benchmark::State& state) {
    const std::string link = kLink;
    measureRatio(
        state,
        [&] {
            size_t pixels = 0;
            for (int i = 0; i < kPictures; ++i) {
                const auto picture = qrCodeImageWithString(link, kScale);
                pixels += picture ? static_cast<size_t>(picture->pixelWidth()) : 0;
            }
            return pixels;
        },
        [&] {
            size_t dark = 0;
            for (int i = 0; i < kPictures; ++i) dark += plainPicture(link);
            return static_cast<double>(dark);
        });
}
BENCHMARK(BM_AuthenticatorLinkPictureVersusPlainEncodeAndDraw)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench

ORVANE_BENCH_MAIN(qr_bench) { return orv::bench::runBenchmarks(argc, argv); }
