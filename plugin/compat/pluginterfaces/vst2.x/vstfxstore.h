// The VST2 bank-chunk layout ("CcnK" … "FBCh") that the VST3 wrapper uses for its VST2-compatible
// state. The wrapper includes this file inside a namespace, so it must include nothing itself.
// All fields are big-endian on disk; the wrapper converts them.
#pragma once

typedef int VstInt32;

/** An FXB bank whose programs are stored as one opaque chunk. The chunk starts at byte 160. */
struct fxBank
{
    VstInt32 chunkMagic;     // "CcnK"
    VstInt32 byteSize;       // size of this chunk after byteSize
    VstInt32 fxMagic;        // "FBCh" for an opaque chunk
    VstInt32 version;        // format version (1 or 2)
    VstInt32 fxID;           // the plug-in's unique identifier
    VstInt32 fxVersion;      // the plug-in's version
    VstInt32 numPrograms;
    VstInt32 currentProgram; // version 2 only
    char future[124];

    union
    {
        struct
        {
            VstInt32 size;   // size of the chunk in bytes
            char chunk[8];   // the chunk's first bytes; the data continues past the structure
        } data;
    } content;
};
