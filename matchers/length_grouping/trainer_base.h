// CTrainerBase: the training interface. A trainer turns a pattern set (as
// pattern texts) and a sample of training data into a group configuration
// file for COM.
#pragma once

class CTrainerBase {
public:
    // count pattern texts; dataFile is the training data, configFile the file
    // to write. Returns 0 on success and a negative value on failure; the base
    // trains nothing and returns 0.
    virtual int Train(int count, char** texts, const char* dataFile, const char* configFile);
    virtual ~CTrainerBase();
};
