#pragma once

#include "core/errors.h"
#include "services/gedcom_import_service.h"

#include <QSemaphore>

#include <memory>
#include <vector>

// A GEDCOM service whose import reports the given progress, then waits for the gate when
// one is set, then returns the result or fails with the message. The preview is the real one.
class ScriptedGedcomService : public GedcomImportService {
public:
    std::vector<job::Progress> reports;
    std::shared_ptr<QSemaphore> gate;
    GedcomImportResult result;
    QString failure;

    GedcomImportResult import(const QString &, const GedcomImportOptions &, job::Observer &observer) const override
    {
        for (const job::Progress &progress : reports)
            observer.progress(progress);
        if (gate)
            gate->acquire();
        if (!failure.isEmpty())
            throw StateError(failure);
        return result;
    }
};

// A small file of three individuals and one family, for the page's preview.
inline const QByteArray kSmallGedcom = "0 HEAD\n"
                                       "0 @I1@ INDI\n1 NAME Ann /Lee/\n1 SEX F\n"
                                       "0 @I2@ INDI\n1 NAME Bo /Lee/\n1 SEX M\n"
                                       "0 @I3@ INDI\n1 NAME Cy /Lee/\n"
                                       "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I1@\n1 CHIL @I3@\n"
                                       "0 TRLR\n";
