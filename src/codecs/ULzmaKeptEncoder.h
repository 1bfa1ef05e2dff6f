/* LZMA encoding with an encoder kept between inputs (C, over the LZMA SDK's encoder).
   Included by ULzmaStreams.cpp only, after the SDK's headers. */
#pragma once

#include <lzma/LzmaEnc.h>

#ifdef __cplusplus
extern "C" {
#endif

/* LzmaEnc_Encode on an encoder that packs one input after another, writing the bytes
   that an encoder set up afresh for each input writes. `tablesReady` is 0 before the
   encoder's first input and is kept by the caller between calls. */
SRes LzmaKeptEncoder_Encode(CLzmaEncHandle encoder, ISeqOutStream *outStream,
                            ISeqInStream *inStream, ICompressProgress *progress, ISzAlloc *alloc,
                            ISzAlloc *allocBig, int *tablesReady);

#ifdef __cplusplus
}
#endif
