// The local network receiver's request reader, fed the bytes of one connection in pieces,
// as the receiver reads them: the first byte picks the piece size and whether the body is
// wanted once the head is read.

#include "services/http_request_reader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + (data[0] & 0x3f);
    const bool wantBody = (data[0] & 0x40) != 0;
    HttpRequestReader::Limits limits;
    limits.maxHeadBytes = 2048;
    limits.maxHeaderCount = 16;
    limits.maxBodyBytes = 4096;
    HttpRequestReader reader(limits);
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        reader.feed(bytes.sliced(at, qMin(piece, bytes.size() - at)));
        if (reader.state() == HttpRequestReader::State::HeadReady) {
            (void)reader.header("x-keldmark-pairing-token");
            if (wantBody)
                reader.readBody();
            else
                reader.skipBody();
        }
    }
    // Nothing kept may pass its bound.
    if (reader.body().size() > limits.maxBodyBytes || reader.path().size() > limits.maxHeadBytes)
        __builtin_trap();
    return 0;
}
