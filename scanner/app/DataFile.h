// Extraction of the items appended to the data file (normally the program
// file itself): the configuration document, the driver, the definitions file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class CParamTail;
class CScanConfiguration;

class CDataFile {
public:
    // Uses the application's data-file name and trailer.
    CDataFile();
    // Uses the given data file and trailer (the tool chain and tests).
    CDataFile(std::string dataFileName, const CParamTail* tail);

    // Writes item 1 to 8 to target. A gzip item is one gzip member; its ISIZE
    // bounds the output. -1 when the data file, the record or the target
    // cannot be opened or read; 0 when all bytes were written; 1 when the
    // source ended or a write failed early.
    int32_t ExtractFile(int32_t item, const std::string& target, bool gzip) const;

private:
    std::string m_DataFileName;
    const CParamTail* m_Tail = nullptr;
};
