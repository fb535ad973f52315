/* vox engine SDK: basic types shared by every record and function family. */
#ifndef VOX_SDK_CORE_H
#define VOX_SDK_CORE_H

#include "vox_defs.h"

#pragma pack(push, 1)

/* Time of the whole system: whole seconds since the GPS time origin (1980-01-06 00:00:00)
 * and milliseconds of that second; packed as 4 + 2 bytes. */
typedef struct VOX_PACKED TimeMs {
  uint32_t seconds;
  uint16_t ms;
} TimeMs;
VOX_CHECK_SIZE(TimeMs, 6);
VOX_CHECK_OFFSET(TimeMs, ms, 4);

/* Satellite identifier: number in bits 0 to 7, system in bits 8 to 10. */
typedef uint16_t SatId;

#define VOX_SAT_NUMBER_MASK 0xFFu
#define VOX_SAT_SYSTEM_SHIFT 8
#define VOX_SAT_SYSTEM_MASK 0x7u

/* Systems, in the order of their names "GPS", "GLONASS", "BDS", "GALILEO", "SBAS". */
#define VOX_SYS_GPS 0u
#define VOX_SYS_GLONASS 1u
#define VOX_SYS_BDS 2u
#define VOX_SYS_GALILEO 3u
#define VOX_SYS_SBAS 4u
#define VOX_SYS_COUNT 5u

static inline SatId vox_MakeSatId(unsigned system, unsigned number) {
  return (SatId)(((system & VOX_SAT_SYSTEM_MASK) << VOX_SAT_SYSTEM_SHIFT) |
                 (number & VOX_SAT_NUMBER_MASK));
}
static inline unsigned vox_SatSystem(SatId sat) {
  return ((unsigned)sat >> VOX_SAT_SYSTEM_SHIFT) & VOX_SAT_SYSTEM_MASK;
}
static inline unsigned vox_SatNumber(SatId sat) {
  return (unsigned)sat & VOX_SAT_NUMBER_MASK;
}

/* The satellites each system can name: GPS 1-37, GLONASS 1-24, BDS 1-37, GALILEO 1-30,
 * SBAS 20-40. */
static inline int vox_SatIsValid(SatId sat) {
  unsigned n = vox_SatNumber(sat);
  switch (vox_SatSystem(sat)) {
    case VOX_SYS_GPS:
      return n >= 1u && n <= 37u;
    case VOX_SYS_GLONASS:
      return n >= 1u && n <= 24u;
    case VOX_SYS_BDS:
      return n >= 1u && n <= 37u;
    case VOX_SYS_GALILEO:
      return n >= 1u && n <= 30u;
    case VOX_SYS_SBAS:
      return n >= 20u && n <= 40u;
    default:
      return 0;
  }
}

/* Dense satellite index (the satellite index of result records): GPS 1-37 at 0-36, GLONASS
 * 1-24 at 37-60, BDS 1-37 at 61-97, GALILEO 1-30 at 98-127, SBAS 20-40 at 128-148. The
 * mapping only shifts the number, so check vox_SatIsValid first: a number outside its system's
 * range lands on another system's index, and a result of VOX_SAT_INDEX_COUNT or more names no
 * satellite. */
#define VOX_SAT_INDEX_COUNT 149u
static inline unsigned vox_SatIndex(SatId sat) {
  unsigned n = vox_SatNumber(sat);
  switch (vox_SatSystem(sat)) {
    case VOX_SYS_GPS:
      return n - 1u; /* number 0 wraps far beyond the count */
    case VOX_SYS_GLONASS:
      return n + 36u;
    case VOX_SYS_BDS:
      return n + 60u;
    case VOX_SYS_GALILEO:
      return n + 97u;
    case VOX_SYS_SBAS:
      return n + 108u;
    default:
      return 0xFFFFu;
  }
}

/* The satellite of a dense index; 0 (no valid satellite) for an index of
 * VOX_SAT_INDEX_COUNT or more. */
static inline SatId vox_SatIdOfIndex(unsigned index) {
  if (index <= 36u) return vox_MakeSatId(VOX_SYS_GPS, index + 1u);
  if (index <= 60u) return vox_MakeSatId(VOX_SYS_GLONASS, index - 36u);
  if (index <= 97u) return vox_MakeSatId(VOX_SYS_BDS, index - 60u);
  if (index <= 127u) return vox_MakeSatId(VOX_SYS_GALILEO, index - 97u);
  if (index < VOX_SAT_INDEX_COUNT) return vox_MakeSatId(VOX_SYS_SBAS, index - 108u);
  return 0;
}

/* Short satellite numbers of the older ephemeris functions: 1 to 127 name satellite index
 * n - 1, VOX_SHORT_GLONASS + n names GLONASS satellite n. */
#define VOX_SHORT_GLONASS 128u

/* Item identifiers: a type tag or-ed with the item's section number n. Functions that take an
 * identifier or it with the tag themselves, so n alone works too; result records store n. */
#define VOX_TAG_POINT 0x01000000u
#define VOX_TAG_OCCUPATION 0x02000000u
#define VOX_TAG_FILE 0x04000000u
#define VOX_TAG_VECTOR 0x08000000u
#define VOX_TAG_FAN 0x10000000u
#define VOX_TAG_ANTENNA 0x80000000u /* antennas and receivers share their tag */
#define VOX_TAG_RECEIVER 0x80000000u

static inline uint32_t vox_ItemId(uint32_t tag, uint32_t number) {
  return tag | number;
}
static inline uint32_t vox_ItemNumber(uint32_t tag, uint32_t id) {
  return id & ~tag;
}

/* Message kinds for vox_MessageProc: the low four bits choose the kind, the flags above them
 * nest messages into sections of the result file. */
#define VOX_MSG_KIND_MASK 0x0Fu
#define VOX_MSG_INFO 1u
#define VOX_MSG_WARNING 2u
#define VOX_MSG_ERROR 3u
#define VOX_MSG_HEADING 5u        /* vox's own: the heading of a step it runs (the raw filter) */
#define VOX_MSG_STATUS 7u         /* vox's own: the outcome line of such a step */
#define VOX_MSG_OPEN_LEVEL 0x10u  /* this message opens a nested section */
#define VOX_MSG_CLOSE_LEVEL 0x20u /* this message closes one */
#define VOX_MSG_MARK 0x400u       /* a mark for the host that shows the messages */

/* Callbacks handed to every engine call inside vox_ThreadContext. They return the task's
 * engine flags with VOX_CALLBACK_DONE set (MessageProc returns 0 for a null writer). */
typedef uint32_t(VOX_CALL* vox_ProgressProc)(void* writer, int32_t percent);
typedef uint32_t(VOX_CALL* vox_MessageProc)(void* writer, uint32_t kind, const char* text);

/* The record handed to every engine call (40 bytes). An engine that starts threads of its
 * own passes a copy to vox_InitNewThread before the thread writes any result. */
#define VOX_CALLBACK_DONE 0x80000000u
/* Bit of vox_ThreadContext.flags: the context carries a result writer of its thread's own. */
#define VOX_CONTEXT_OWN_THREAD 0x40u

typedef struct VOX_PACKED vox_ThreadContext {
  uint32_t flags;           /* engine flags for group runs, 0 per occupation; see above */
  void* writer;             /* result writer, passed back to result functions and callbacks */
  void* control_window;     /* the run's control handle */
  vox_ProgressProc progress;
  vox_MessageProc message;
  uint32_t id;              /* occupation number for per-occupation runs, 1 for group runs */
} vox_ThreadContext;
#pragma pack(pop)

VOX_CHECK_SIZE(vox_ThreadContext, 40);
VOX_CHECK_OFFSET(vox_ThreadContext, flags, 0);
VOX_CHECK_OFFSET(vox_ThreadContext, writer, 4);
VOX_CHECK_OFFSET(vox_ThreadContext, control_window, 12);
VOX_CHECK_OFFSET(vox_ThreadContext, progress, 20);
VOX_CHECK_OFFSET(vox_ThreadContext, message, 28);
VOX_CHECK_OFFSET(vox_ThreadContext, id, 36);

VOX_BEGIN_DECLS

/* Thread functions. An engine thread that writes results registers itself before its first
 * result with vox_InitNewThread, passing its own copy of the context it was given: the copy
 * then carries a result writer of the thread's own (bit 6 set in flags), and the calling
 * thread's floating-point mode is set for engine code. Returns 1.
 * vox_DeleteThread releases it when the thread's work is done: the thread's records reach
 * the result file as one block, and the thread counts as 100 percent done. Returns 0.
 * vox_GetThreadCount: the job's "NumCPUs" (1 to 32). All three are for engine calls only. */
VOX_API uint32_t vox_InitNewThread(vox_ThreadContext* context);
VOX_API uint32_t vox_DeleteThread(vox_ThreadContext* context);
VOX_API uint32_t vox_GetThreadCount(void);

VOX_END_DECLS

#endif /* VOX_SDK_CORE_H */
