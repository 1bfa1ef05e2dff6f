// LZMA payload streams over the LZMA SDK's C encoder and decoder. This is the only
// file that includes the SDK headers (their Types.h defines macros such as True/False).
#include "codecs/ULzmaStreams.h"

#include "base/UBytes.h"
#include "codecs/UBlockStream.h"
#include "codecs/ULzmaKeptEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>
#include <mutex>
#include <vector>

namespace qvb {

namespace {

// Encoder settings: docs/codecs.md, "LZMA payload"
constexpr int kLc = 3;
constexpr int kLp = 0;
constexpr int kPb = 2;
// Selects the SDK's optimal-parsing algorithm, where the other value selects its fast mode; the
// header documents this as "optimal parsing".
constexpr int kAlgorithmNormal = 1;
constexpr int kFastBytes = 64;
constexpr int kBinaryTreeMode = 1;
constexpr int kHashBytes = 4;
constexpr UInt32 kMatchFinderCycles = 256;
// LzmaDecompressString grows its result by this many bytes per round and asks the decoder for at
// most this many each time.
constexpr std::int64_t kOutputStep = 65536;
constexpr std::int64_t kMinDictionary = 4096; // the SDK's smallest dictionary

// Never passes 0 to malloc, so a zero-byte request still gets its own block instead of a null
// pointer that the SDK could take for a failed allocation.
void *AllocBytes(void * /*self*/, size_t size)
{
    return std::malloc(size == 0 ? 1 : size);
}

void FreeBytes(void * /*self*/, void *address)
{
    std::free(address);
}

// One allocator serves the SDK's small and big allocations for both the encoder and the decoder,
// so Destroy and Free get the allocator the memory came from.
ISzAlloc gAllocator = {AllocBytes, FreeBytes};

// The SDK calls back through C function pointers: an exception must not cross them, so
// it is kept here and raised again once the SDK call has returned.
struct TCallbackError
{
    std::exception_ptr error;
};

// The SDK's interface struct is the first member, so the pointer the SDK hands back to
// ReadFromStream can be cast to the whole adapter.
struct TInAdapter
{
    ISeqInStream vt;
    TStream *stream;
    TCallbackError *error;
};

struct TOutAdapter
{
    ISeqOutStream vt;
    TStream *stream;
    TCallbackError *error;
};

struct TProgressAdapter
{
    ICompressProgress vt;
    const TLZMAProgressEvent *progress;
    TCallbackError *error;
};

// A count of 0 or less is reported as 0 bytes read, which the SDK takes as the end of input. On an
// exception the exception is stored and SZ_ERROR_READ stops the encoder, so WriteFromStream can
// raise the stored exception.
SRes ReadFromStream(void *self, void *buffer, size_t *size)
{
    auto *adapter = static_cast<TInAdapter *>(self);
    try {
        const std::int64_t n = adapter->stream->Read(buffer, static_cast<std::int64_t>(*size));
        *size = n > 0 ? static_cast<size_t>(n) : 0;
        return SZ_OK;
    } catch (...) {
        adapter->error->error = std::current_exception();
        *size = 0;
        return SZ_ERROR_READ;
    }
}

// Returning 0 instead of `size` makes the SDK fail with a write error. WriteFromStream then raises
// the stored exception rather than that code.
size_t WriteToStream(void *self, const void *buffer, size_t size)
{
    auto *adapter = static_cast<TOutAdapter *>(self);
    try {
        adapter->stream->WriteBuffer(buffer, static_cast<std::int64_t>(size));
        return size;
    } catch (...) {
        adapter->error->error = std::current_exception();
        return 0;
    }
}

// SZ_ERROR_PROGRESS makes the SDK stop encoding. The exception the handler raised is raised again
// after the call.
SRes ReportProgress(void *self, UInt64 inSize, UInt64 outSize)
{
    auto *adapter = static_cast<TProgressAdapter *>(self);
    try {
        (*adapter->progress)(static_cast<std::int64_t>(inSize), static_cast<std::int64_t>(outSize));
        return SZ_OK;
    } catch (...) {
        adapter->error->error = std::current_exception();
        return SZ_ERROR_PROGRESS;
    }
}

// Supplies the cause shown beside the code in ELZMAError. Codes not listed give an empty cause.
const char *LzmaErrorMeaning(int code)
{
    switch (code) {
    case SZ_ERROR_DATA:
        return "damaged stream";
    case SZ_ERROR_MEM:
        return "out of memory";
    case SZ_ERROR_UNSUPPORTED:
        return "unsupported properties";
    case SZ_ERROR_PARAM:
        return "invalid encoder settings";
    case SZ_ERROR_INPUT_EOF:
        return "the stream ends early";
    default:
        return "";
    }
}

// Reads part of the payload header; a header cut short says so beside "Stream read error".
void ReadHeader(TStream &stream, void *buffer, std::int64_t count)
{
    // A short read, including one at the end of the stream, raises EReadError instead of leaving
    // the buffer partly filled.
    if (stream.Read(buffer, count) != count)
        throw EReadError(EReadError::kMessage, "the LZMA payload header is cut short");
}

} // namespace

// Owns one SDK encoder handle together with the flag that LzmaKeptEncoder_Encode reads and sets
// through a pointer. A handle is destroyed only here, never while it sits in the pool.
struct TLzmaEncoderState
{
    CLzmaEncHandle handle = nullptr;
    int tablesReady = 0; ///< the match finder's tables are set up (ULzmaKeptEncoder.c)
    ~TLzmaEncoderState()
    {
        if (handle != nullptr)
            LzmaEnc_Destroy(handle, &gAllocator, &gAllocator);
    }
};

namespace {

// Encoders kept between inputs: setting one up costs more than packing a small file
// (ULzmaKeptEncoder.c). One is kept for each thread that packed at once, up to the
// largest worker pool and the calling thread.
class TKeptEncoders
{
public:
    static constexpr std::size_t kMaxKept = 5;

    // Hands back the most recently given encoder, or null when none is idle; the caller then
    // creates one.
    std::unique_ptr<TLzmaEncoderState> Take()
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (FIdle.empty())
            return nullptr;
        std::unique_ptr<TLzmaEncoderState> encoder = std::move(FIdle.back());
        FIdle.pop_back();
        return encoder;
    }
    void Give(std::unique_ptr<TLzmaEncoderState> encoder)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (FIdle.size() < kMaxKept)
            FIdle.push_back(std::move(encoder));
    } // one too many is destroyed here, after the lock
    // `idle` is declared before the lock, so the lock is released first and the encoders are
    // destroyed outside it.
    void Release()
    {
        std::vector<std::unique_ptr<TLzmaEncoderState>> idle;
        const std::lock_guard<std::mutex> lock(FMutex);
        idle.swap(FIdle);
    }

private:
    std::mutex FMutex;
    std::vector<std::unique_ptr<TLzmaEncoderState>> FIdle;
};

// A function-local static is created once, on first use, even when several threads call this at
// once.
TKeptEncoders &KeptEncoders()
{
    static TKeptEncoders kept;
    return kept;
}

} // namespace

void ReleaseKeptLzmaEncoders()
{
    KeptEncoders().Release();
}

// Construct leaves the decoder with nothing allocated, so the destructor can call LzmaDec_Free
// even when LzmaDec_Allocate failed.
struct TLzmaDecoderState
{
    CLzmaDec decoder;
    TLzmaDecoderState() { LzmaDec_Construct(&decoder); }
    ~TLzmaDecoderState()
    {
        LzmaDec_Free(&decoder, &gAllocator);
        std::memset(&decoder, 0, sizeof decoder);
    }
};

// The message carries the numeric code, and LzmaErrorMeaning gives the cause. For example,
// SZ_ERROR_DATA (1) reads "LZMA Error. Code: 1" with the cause "damaged stream".
ELZMAError::ELZMAError(int code)
    : Exception(FormatText("LZMA Error. Code: %d", code), LzmaErrorMeaning(code))
    , FCode(code)
{}

// ---- TLZMAEncoderStream

TLZMAEncoderStream::TLZMAEncoderStream(TStream &stream, int level, TLZMAProgressEvent progress)
    : FStream(stream)
    , FEncoderHandle(KeptEncoders().Take())
    , FProgress(std::move(progress))
{
    // No idle encoder, so a new one is created. If Create fails the constructor throws, the
    // destructor never runs, and the empty state is freed without reaching the pool.
    if (!FEncoderHandle) {
        FEncoderHandle = std::make_unique<TLzmaEncoderState>();
        FEncoderHandle->handle = LzmaEnc_Create(&gAllocator);
        if (FEncoderHandle->handle == nullptr)
            throw ELZMAError(SZ_ERROR_MEM);
    }

    // The settings are applied on every construction, including to a kept encoder, so each payload
    // is packed with the same properties whatever the encoder packed before.
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = level;
    props.dictSize = kLzmaDictionarySize;
    props.lc = kLc;
    props.lp = kLp;
    props.pb = kPb;
    props.algo = kAlgorithmNormal;
    props.fb = kFastBytes;
    props.btMode = kBinaryTreeMode;
    props.numHashBytes = kHashBytes;
    props.mc = kMatchFinderCycles;
    props.writeEndMark = 0;
    props.numThreads = 1; // the SDK is built single-threaded; two threads give the same bytes
    SRes result = LzmaEnc_SetProps(FEncoderHandle->handle, &props);
    if (result != SZ_OK)
        throw ELZMAError(result);

    // Bytes 0-1 hold the magic, low byte first. Bytes 2-3 hold the property length 5 as a
    // little-endian 16-bit value. WriteProperties fills the 5 bytes from offset 4.
    std::uint8_t header[4 + LZMA_PROPS_SIZE] = {kLzmaPayloadMagic & 0xFF, kLzmaPayloadMagic >> 8,
                                                LZMA_PROPS_SIZE, 0};
    SizeT propsSize = LZMA_PROPS_SIZE;
    result = LzmaEnc_WriteProperties(FEncoderHandle->handle, header + 4, &propsSize);
    if (result != SZ_OK)
        throw ELZMAError(result);
    // The header has room for exactly LZMA_PROPS_SIZE property bytes, and the decoder refuses any
    // other length.
    if (propsSize != LZMA_PROPS_SIZE)
        throw EAssertionFailed();
    // The header is written even if nothing is packed afterwards, so a stream that packs nothing
    // still leaves a 9-byte payload.
    FStream.WriteBuffer(header, sizeof header);
}

// The encoder goes back to the pool even after a failed input; tablesReady was then reset to 0, so
// its next input clears the tables.
TLZMAEncoderStream::~TLZMAEncoderStream()
{
    KeptEncoders().Give(std::move(FEncoderHandle));
}

// The adapters and the error slot live on this frame for the whole encode. A progress callback is
// handed to the SDK only when one was given.
std::int64_t TLZMAEncoderStream::WriteFromStream(TStream &source)
{
    TCallbackError error;
    TInAdapter in{{ReadFromStream}, &source, &error};
    TOutAdapter out{{WriteToStream}, &FStream, &error};
    TProgressAdapter progress{{ReportProgress}, &FProgress, &error};
    const SRes result = LzmaKeptEncoder_Encode(FEncoderHandle->handle, &out.vt, &in.vt,
                                               FProgress ? &progress.vt : nullptr, &gAllocator,
                                               &gAllocator, &FEncoderHandle->tablesReady);
    if (error.error || result != SZ_OK)
        FEncoderHandle->tablesReady = 0; // cleared afresh for the next input, to be safe
    // An exception from a callback comes before the SDK's own code, which in that case only
    // reports the interruption.
    if (error.error)
        std::rethrow_exception(error.error);
    if (result != SZ_OK)
        throw ELZMAError(result);
    return source.Size();
}

// Each Write packs its block as a complete body of its own. The size must fit the 32-bit length
// taken by TReadOnlyStream.
std::int64_t TLZMAEncoderStream::Write(const void *buffer, std::int64_t count)
{
    if (count > 0x7FFFFFFF)
        throw EStreamError("TLZMAEncoderStream : block too large (2 GiB limit)");
    TReadOnlyStream view(buffer, static_cast<std::int32_t>(count));
    WriteFromStream(view);
    return count;
}

std::int64_t TLZMAEncoderStream::Seek(std::int64_t /*offset*/, TSeekOrigin /*origin*/)
{
    throw EStreamError("Seek unsupported by TLZMAEncoderStream");
}

std::int64_t TLZMAEncoderStream::Read(void * /*buffer*/, std::int64_t /*count*/)
{
    throw EStreamError("Read unsupported by TLZMAEncoderStream");
}

// ---- TLZMADecoderStream

TLZMADecoderStream::TLZMADecoderStream(TStream &stream, TLZMAProgressEvent progress,
                                       std::int64_t outputLimit)
    : FStream(stream)
    , FProgress(std::move(progress))
    , FOutputLimit(outputLimit)
{
    std::uint8_t magic[2];
    ReadHeader(FStream, magic, 2); // not checked: other writers may put anything there
    std::uint8_t propsLength[2];
    ReadHeader(FStream, propsLength, 2);
    const int propsSize = propsLength[0] | (propsLength[1] << 8);
    if (propsSize != LZMA_PROPS_SIZE)
        throw EAssertionFailed(EAssertionFailed::kMessage,
                               FormatText("property length %d in the LZMA payload, not %d",
                                          propsSize, LZMA_PROPS_SIZE));
    std::uint8_t props[LZMA_PROPS_SIZE];
    ReadHeader(FStream, props, LZMA_PROPS_SIZE);
    // Property bytes 1-4 hold the dictionary size, little-endian; byte 0 is passed to the library
    // unchecked.
    const std::uint32_t dictionarySize = LoadLE32(props + 1);
    if (dictionarySize > kLzmaMaxDictionarySize)
        throw EDecompressLimitError(
            FormatText("TLZMADecoderStream : dictionary size %u exceeds the limit of 256 MiB",
                       dictionarySize));

    // Only the decoder's buffer is shrunk; the limit never raises it. For example, a limit of 5000
    // with a 16 MiB dictionary gives 5000, a limit of 100 gives kMinDictionary (4096), and a limit
    // of 0 also gives 4096.
    if (FOutputLimit >= 0 && FOutputLimit < dictionarySize) {
        // decoding stops at the limit, so a smaller buffer gives the same bytes
        const auto size =
            static_cast<std::uint32_t>(std::max<std::int64_t>(FOutputLimit, kMinDictionary));
        for (int i = 0; i < 4; ++i)
            props[1 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }

    // The state exists before Allocate runs, so its destructor frees whatever a failed Allocate
    // left.
    FLzmaState = std::make_unique<TLzmaDecoderState>();
    const SRes result = LzmaDec_Allocate(&FLzmaState->decoder, props, LZMA_PROPS_SIZE, &gAllocator);
    if (result != SZ_OK)
        throw ELZMAError(result);
    LzmaDec_Init(&FLzmaState->decoder);
    FData = std::make_unique<std::array<std::uint8_t, kInputBufferSize>>();
}

TLZMADecoderStream::~TLZMADecoderStream() = default;

// The limit clamps each request to what remains. Once FDecompressSize reaches the limit, every
// Read returns 0.
std::int64_t TLZMADecoderStream::Read(void *buffer, std::int64_t count)
{
    if (FOutputLimit >= 0)
        count = std::min(count, FOutputLimit - FDecompressSize);
    if (count <= 0)
        return 0;
    auto *out = static_cast<std::uint8_t *>(buffer);
    std::int64_t produced = 0;
    SizeT consumed = 0;
    for (;;) {
        // Refills only when all buffered input is used up. A source read of 0 or less leaves 0
        // bytes, and the decoder is then called with no input.
        if (FCurrentDataLen == 0) {
            const std::int64_t n = FStream.Read(FData->data(), kInputBufferSize);
            FDataLen = n > 0 ? static_cast<std::int32_t>(n) : 0;
            FCurrentDataLen = FDataLen;
        }
        // On input these two hold what is available; the decoder overwrites them with how much it
        // actually consumed and produced.
        consumed = static_cast<SizeT>(FCurrentDataLen);
        auto made = static_cast<SizeT>(count - produced);
        ELzmaStatus status;
        // The unconsumed input starts FDataLen - FCurrentDataLen bytes into the buffer.
        // LZMA_FINISH_ANY lets a call end anywhere, since the payload stores no length.
        const SRes result = LzmaDec_DecodeToBuf(&FLzmaState->decoder, out + produced, &made,
                                                FData->data() + (FDataLen - FCurrentDataLen),
                                                &consumed, LZMA_FINISH_ANY, &status);
        if (result != SZ_OK)
            throw ELZMAError(result);
        FCurrentDataLen -= static_cast<std::int32_t>(consumed);
        produced += static_cast<std::int64_t>(made);
        FDecompressSize += static_cast<std::int64_t>(made);
        // The loop stops when the request is filled, or when a call consumed and produced nothing
        // (no input left, or an end marker reached). In the second case it returns fewer bytes,
        // possibly 0.
        if (produced == count || (consumed == 0 && made == 0))
            break;
    }
    // The output count passed is the running total, so the last report equals every byte this
    // stream has yielded.
    if (FProgress)
        FProgress(static_cast<std::int64_t>(consumed), FDecompressSize);
    return produced;
}

std::int64_t TLZMADecoderStream::Write(const void * /*buffer*/, std::int64_t /*count*/)
{
    throw EStreamError("Write unsupported by TLZMADecoderStream");
}

std::int64_t TLZMADecoderStream::Seek(std::int64_t /*offset*/, TSeekOrigin /*origin*/)
{
    throw EStreamError("Seek unsupported by TLZMADecoderStream");
}

// ---- helpers

std::string LzmaCompressString(std::string_view data, int level)
{
    // Empty input produces no header at all, unlike an encoder stream given nothing.
    if (data.empty())
        return {};
    if (data.size() > 0x7FFFFFFF)
        throw EStreamError("LzmaCompressString : data too large (2 GiB limit)");
    TReadOnlyStream source(data.data(), static_cast<std::int32_t>(data.size()));
    // The initial block size is a quarter of the input, clamped to 16384..16 MiB. For example,
    // 200000 bytes give 50000, and 10000 bytes give 16384.
    TBlockStringStream packed(static_cast<std::int32_t>(
        std::min<std::size_t>(std::max<std::size_t>(data.size() / 4, 16384), 1 << 24)));
    {
        TLZMAEncoderStream encoder(packed, level);
        encoder.WriteFromStream(source);
    }
    return packed.ToByteString();
}

std::string LzmaDecompressString(const void *data, std::int64_t length, std::int64_t expectedLength)
{
    // An expected length of 0 means nothing may be yielded, so the decoder is not even set up.
    if (length <= 0 || expectedLength == 0)
        return {};
    if (length > 0x7FFFFFFF)
        throw EStreamError("LzmaDecompressString : payload too large (2 GiB limit)");
    TReadOnlyStream source(data, static_cast<std::int32_t>(length));
    TLZMADecoderStream decoder(source, {}, expectedLength);
    std::string result;
    std::size_t size = 0;
    for (;;) {
        // The string grows by one step per round, and the final resize trims it. For example,
        // 70000 bytes take reads of 65536, then 4464, then 0.
        result.resize(size + static_cast<std::size_t>(kOutputStep));
        const std::int64_t n = decoder.Read(result.data() + size, kOutputStep);
        size += static_cast<std::size_t>(n);
        if (n == 0)
            break;
    }
    result.resize(size);
    return result;
}

} // namespace qvb
