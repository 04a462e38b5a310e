#pragma once

#include <QString>

#include <stdexcept>

// A failure reported by SQLite (or by the SQL layer around it): the message, SQLite's
// primary and extended result codes and the statement that failed.
class SqlError : public std::runtime_error {
public:
    SqlError(const QString &message, int code, int extendedCode, const QString &sql = {});

    int code() const { return m_code; }
    int extendedCode() const { return m_extendedCode; }
    const QString &sql() const { return m_sql; }

    bool isConstraintError() const;
    bool isUniqueConstraintError() const;
    bool isNotNullConstraintError() const;
    bool isNoSuchTableError() const;
    bool isNotADatabaseError() const;
    bool isReadOnlyError() const;

private:
    int m_code;
    int m_extendedCode;
    QString m_sql;
};
