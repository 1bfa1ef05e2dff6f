/* The LZMA SDK's match finder and encoder, built in this one unit so that an encoder can
   be kept between inputs without clearing its hash tables for each of them.

   Setting an encoder up for an input costs more than packing a small file: its buffers
   (some 200 MB of address space with the 16 MiB dictionary) are mapped, and the match
   finder's hash tables (34 MB) are cleared. A kept encoder keeps its buffers; and
   instead of clearing the tables, the positions of the next input start a whole
   dictionary past the last position the previous input reached. Every entry the
   previous input left then lies farther back than the dictionary reaches, which the
   match finder treats exactly as it treats an empty entry (position 0, the value the
   clearing writes, with positions starting at one dictionary): no match, and the same
   binary tree links cut. So the bytes written are those of a fresh encoder. The tables
   are cleared (and positions start over) on first use, when the SDK had to allocate
   them again, and before positions could come near the 32-bit limit; the SDK's
   renormalisation there keeps the same meaning in any case. */
#include "ULzmaKeptEncoder.h"

#include <lzma/LzFind.c>
#include <lzma/LzmaEnc.c>

/* positions of a kept encoder's next input start no later than this */
#define kKeptStartLimit ((UInt32)0x80000000)

/* MatchFinder_Init without clearing the hash tables: positions start at `start`. */
static void KeptMatchFinder_Init(CMatchFinder *p, UInt32 start)
{
    p->cyclicBufferPos = 0;
    p->buffer = p->bufferBase;
    p->pos = p->streamPos = start;
    p->result = SZ_OK;
    p->streamEndWasReached = 0;
    MatchFinder_ReadBlock(p);
    MatchFinder_SetLimits(p);
}

SRes LzmaKeptEncoder_Encode(CLzmaEncHandle encoder, ISeqOutStream *outStream,
                            ISeqInStream *inStream, ICompressProgress *progress, ISzAlloc *alloc,
                            ISzAlloc *allocBig, int *tablesReady)
{
    CLzmaEnc *p = (CLzmaEnc *)encoder;
    CMatchFinder *mf = &p->matchFinderBase;
    const CLzRef *tablesBefore = mf->hash;
    const UInt32 lastPos = *tablesReady ? mf->pos : 0;
    SRes res;
    if (mf->directInput)
        return SZ_ERROR_PARAM; /* only stream input is kept */
    res = LzmaEnc_Prepare(encoder, outStream, inStream, alloc, allocBig);
    if (res != SZ_OK) {
        *tablesReady = 0;
        return res;
    }
    /* every entry of the tables is below lastPos */
    if (*tablesReady && mf->hash == tablesBefore && lastPos < kKeptStartLimit)
        KeptMatchFinder_Init(mf, lastPos + mf->cyclicBufferSize);
    else
        MatchFinder_Init(mf);
    *tablesReady = 1;
    p->needInit = 0; /* the match finder is set up: the encoder must not clear it again */
    return LzmaEnc_Encode2(p, progress);
}
