// foundation/KUValidatable.h: the validatable base class, error-code names and the
// conversion of Windows system errors into library codes.
#pragma once
#include "foundation/KTErrCodes.h"
#include "foundation/KVBuild.h"

/// KUValidatable: base of most library objects. It keeps an int error code in the object
/// itself: a constructor that fails stores its code instead of throwing, and the caller
/// asks IsValid().
/// Errors:  valid means IsValidSelf() and an error code of 0. SetError may change the
///          code even through a const object.
/// Threads: as thread-safe as the object that derives from it; no internal lock.
class KUValidatable {
public:
    KUValidatable(int error = eNoErr) : mError(error) {}
    KUValidatable(const KUValidatable&) = default;
    KUValidatable& operator=(const KUValidatable&) = default;
    virtual ~KUValidatable() {}

    /// IsValid: the most derived IsValidSelf() and an error code of 0.
    bool IsValid() const { return IsValidSelf() && mError == eNoErr; }
    explicit operator bool() const { return IsValid(); }
    /// IsValid(error): writes the error code into error first, then answers as IsValid().
    bool IsValid(int& error) const {
        error = mError;
        return IsValid();
    }
    int GetError() const { return mError; }
    void SetError(int error) const { mError = error; }
    /// ErrorName: KTErrName(GetError()).
    const char* ErrorName() const;

protected:
    /// IsValidSelf: checks of the object's own state; true in the base class.
    virtual bool IsValidSelf() const { return true; }

private:
    mutable int mError;
};

/// KTErrName: the name of a library error code, such as "eFMFileNotFound", or
/// "Unnamed error" for any value without a name. The text is static. [any thread]
const char* KTErrName(int code);

/// ConvertErrorWIN: the library code for a Windows system error number (as the
/// platform layer's last error reports it): 0 for 0, -1002 for files, paths and modules
/// not found, -1003 already exists, -4009 / -4001 out of memory, -2012 bad executable,
/// -2013 invalid handle, -2014 sharing violation, -1 for any other number.
int ConvertErrorWIN(unsigned long systemError);

/// ConvertLastErrorWIN: ConvertErrorWIN of the calling thread's last error.
int ConvertLastErrorWIN();
