#include "catalog_edits/portable_write_back.h"

namespace catalog_edits {

WriteBackOutcome writeBackPortable(const QList<PhotoCatalogMetadata> &records, job::Observer &observer,
                                   const WriteBackOptions &writeOptions)
{
    WriteBackOutcome outcome;
    if (records.isEmpty())
        return outcome;
    PhotoMetadataWriter::BatchOptions options;
    for (const PhotoCatalogMetadata &record : records)
        options.items.append({record.filePath, record});
    options.verify = true;
    options.skipMissingFiles = writeOptions.skipMissingFiles;
    options.onOutcome = [&outcome, &writeOptions](const QString &path,
                                                  const PhotoMetadataWriter::BatchItemOutcome &item) {
        if (writeOptions.onOutcome)
            writeOptions.onOutcome(path, item);
        if (item.skipped) {
            ++outcome.skipped;
            return;
        }
        ++outcome.attempted;
        if (item.verified())
            ++outcome.verified;
        else
            ++outcome.problems;
        outcome.byPath.insert(path, item);
    };
    outcome.report = PhotoMetadataWriter::writeBatch(options, observer);
    return outcome;
}

} // namespace catalog_edits
