#pragma once

namespace kalvento::tables {

// Record routines on the current work area of the calling thread and, except
// for the appends and Satzentsperren, its current record. None selects another
// area or moves the record pointer; an append makes the new record current.
// They block the calling thread while they pause or ask (see retry.h); work
// areas are per thread.

// Bounded, silent retries, `wait` seconds in half-second steps (0 = until it
// works; one attempt even for a negative wait). REC_LOCK locks the current
// record (releasing the area's other locks); ADD_REC appends a blank record,
// which becomes current and locked. True on success. REC_LOCK at end of file
// (no record to lock) returns false at once, whatever the wait.
bool REC_LOCK(double wait);
bool ADD_REC(double wait);

// Insisting: five-second rounds of REC_LOCK / ADD_REC; after a failed round
// the question "Weitermachen?" titled "Datensatz ist schon gesperrt" (for the
// append too). Yes tries again, any other answer ends the program. Return
// upfehl (0) once locked / appended. Satzsperren at end of file is the
// runtime error "Satzsperre am Dateiende" at once, without asking.
int Satzsperren();
int Satzappend();

// Releases the current work area's record locks; true.
bool Satzentsperren();

// One attempt to add a lock on the current record, then the deleted mark is
// set / cleared whatever the attempt gave. A lock obtained stays held. No
// wait, no message. Return upfehl (0).
int Satzdelete();
int Satzrecall();

}  // namespace kalvento::tables
