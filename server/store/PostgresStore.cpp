#include "server/store/PostgresStore.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>
#include <unordered_map>

namespace orvc {

namespace postgres_store_detail {

// Type ids of the PostgreSQL catalogue the store binds and reads.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;
constexpr Oid kTextOid = 25;

// The server's primary message only: its detail may quote a row's values.
std::string primaryMessage(const PGresult* result, PGconn* connection) {
    if (result != nullptr) {
        if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) {
            return primary;
        }
    }
    std::string text = connection != nullptr ? PQerrorMessage(connection) : "no connection";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A big-endian integer of `size` bytes (a binary result's int2, int4, int8).
std::int64_t bigEndian(const char* bytes, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    // Sign-extend the shorter forms.
    if (size < 8 && size > 0 && (static_cast<unsigned char>(bytes[0]) & 0x80) != 0) {
        value |= ~std::uint64_t{0} << (size * 8);
    }
    return static_cast<std::int64_t>(value);
}

// Whether a result column of `type` is read from the binary form: the integers, floats, bool,
// bytea (its bytes as they are, where the text form doubles them in hex) and text. A statement
// answering any other type (numeric sums, literals, dates) asks for the text form.
bool readsBinary(Oid type) {
    switch (type) {
    case kBoolOid:
    case kByteaOid:
    case kInt8Oid:
    case kInt2Oid:
    case kInt4Oid:
    case kFloat4Oid:
    case kFloat8Oid:
    case kTextOid:
        return true;
    default:
        return false;
    }
}

SqlValue readBinaryValue(const char* bytes, int length, Oid type) {
    switch (type) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
        if (length != 2 && length != 4 && length != 8) throw SqlError("cannot read an integer");
        return bigEndian(bytes, length);
    case kFloat4Oid: {
        if (length != 4) throw SqlError("cannot read a number");
        const auto bits = static_cast<std::uint32_t>(bigEndian(bytes, 4));
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return static_cast<double>(value);
    }
    case kFloat8Oid: {
        if (length != 8) throw SqlError("cannot read a number");
        const auto bits = static_cast<std::uint64_t>(bigEndian(bytes, 8));
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case kBoolOid:
        return static_cast<std::int64_t>(length > 0 && bytes[0] != 0 ? 1 : 0);
    case kByteaOid:
        return SqlBlob{std::string(bytes, length)};
    default:
        return std::string(bytes, length);
    }
}

SqlValue readValue(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) {
        return nullptr;
    }
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    if (PQfformat(result, column) == 1) {
        return readBinaryValue(text, length, PQftype(result, column));
    }
    switch (PQftype(result, column)) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid: {
        std::int64_t value = 0;
        std::from_chars(text, text + length, value);
        return value;
    }
    case kFloat4Oid:
    case kFloat8Oid:
        return std::strtod(text, nullptr);
    case kNumericOid: {
        // Sums of integers come back as numeric: whole ones stay integers.
        if (std::memchr(text, '.', length) == nullptr) {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(text, text + length, value);
            if (error == std::errc() && end == text + length) {
                return value;
            }
        }
        return std::strtod(text, nullptr);
    }
    case kBoolOid:
        return static_cast<std::int64_t>(text[0] == 't' ? 1 : 0);
    case kByteaOid: {
        size_t size = 0;
        unsigned char* bytes =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        if (bytes == nullptr) {
            throw SqlError("cannot read a blob");
        }
        SqlBlob blob{std::string(reinterpret_cast<const char*>(bytes), size)};
        PQfreemem(bytes);
        return blob;
    }
    default:
        return std::string(text, length);
    }
}

}  // namespace postgres_store_detail

namespace pgd = postgres_store_detail;

// One connection, used by one transaction at a time.
class PostgresConnection final : public SqlTransaction {
public:
    explicit PostgresConnection(const std::string& uri) : connection_(PQconnectdb(uri.c_str())) {
        if (PQstatus(connection_) != CONNECTION_OK) {
            const std::string message = pgd::primaryMessage(nullptr, connection_);
            PQfinish(connection_);
            connection_ = nullptr;
            throw SqlError("cannot connect to PostgreSQL: " + message);
        }
    }
    ~PostgresConnection() override { PQfinish(connection_); }

    bool healthy() const { return PQstatus(connection_) == CONNECTION_OK; }
    bool failed() const { return failed_; }
    // Whether the running transaction has sent its COMMIT (its outcome may then be unknown).
    bool committing() const { return committing_; }

    std::int64_t exec(std::string_view sql, const SqlParams& params) override {
        PGresult* result = run(sql, params);
        const char* tuples = PQcmdTuples(result);
        std::int64_t changed = 0;
        std::from_chars(tuples, tuples + std::strlen(tuples), changed);
        PQclear(result);
        return changed;
    }

    SqlRows query(std::string_view sql, const SqlParams& params) override {
        PGresult* result = run(sql, params);
        SqlRows rows;
        const int count = PQntuples(result);
        const int columns = PQnfields(result);
        rows.reserve(count);
        try {
            for (int r = 0; r < count; ++r) {
                SqlRow row;
                row.reserve(columns);
                for (int c = 0; c < columns; ++c) {
                    row.push_back(pgd::readValue(result, r, c));
                }
                rows.push_back(std::move(row));
            }
        } catch (...) {
            PQclear(result);
            throw;
        }
        PQclear(result);
        return rows;
    }

    void execScript(std::string_view sql) override {
        beginIfPending();
        PGresult* result = PQexec(connection_, std::string(sql).c_str());
        check(result);
        PQclear(result);
    }

    void begin(SqlStore::Isolation isolation) {
        settle();
        committing_ = false;
        failed_ = false;
        conflicted_ = false;
        readOnly_ = isolation == SqlStore::Isolation::ReadOnly;
        // A transaction that only reads begins with its first statement, both in one exchange
        // with the server; one that writes begins on its own.
        if (readOnly_) {
            beginPending_ = true;
            return;
        }
        execScript(isolation == SqlStore::Isolation::Serializable ? "BEGIN ISOLATION LEVEL SERIALIZABLE"
                                                                  : "BEGIN");
    }
    // One statement outside a transaction (the server runs it in one of its own, with one
    // snapshot): no BEGIN before it, no COMMIT after it.
    SqlRows queryAlone(std::string_view sql, const SqlParams& params) {
        settle();
        failed_ = false;
        conflicted_ = false;
        readOnly_ = true;
        beginPending_ = false;
        return query(sql, params);
    }
    void commit() {
        // A statement already failed (and the caller went on): COMMIT would only roll back
        // and say so quietly.
        if (conflicted_) {
            throw SqlConflict("transaction met another before its commit");
        }
        if (failed_) {
            throw SqlError("transaction failed before its commit");
        }
        if (beginPending_) {  // it ran no statement: there is nothing to end
            beginPending_ = false;
            return;
        }
        committing_ = true;
        // A transaction that only read has given all it will: its COMMIT changes nothing the
        // caller waits for, so it is sent without waiting for the answer, which the next use of
        // the connection reads first (the server answers in order).
        if (readOnly_ && PQsendQuery(connection_, "COMMIT") == 1) {
            commitPending_ = true;
            return;
        }
        execScript("COMMIT");
    }
    void rollback() {
        beginPending_ = false;
        settle();
        if (PQtransactionStatus(connection_) != PQTRANS_IDLE) {
            PQclear(PQexec(connection_, "ROLLBACK"));
        }
    }

private:
    // Reads the answer of a COMMIT sent without waiting. A read-only transaction's commit that
    // fails leaves nothing to undo; the connection goes on from the state the server reports.
    void settle() {
        if (!commitPending_) return;
        commitPending_ = false;
        while (PGresult* result = PQgetResult(connection_)) {
            PQclear(result);
        }
    }

    PGresult* run(std::string_view sql, const SqlParams& params) {
        std::vector<Oid> types(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size());
        std::vector<int> formats(params.size());
        std::vector<std::string> texts(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            const SqlValue& value = params[i];
            if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                types[i] = pgd::kInt8Oid;
                texts[i] = std::to_string(*integer);
                values[i] = texts[i].c_str();
            } else if (const auto* real = std::get_if<double>(&value)) {
                types[i] = pgd::kFloat8Oid;
                char buffer[32];
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, *real).ptr;
                texts[i].assign(buffer, end);
                values[i] = texts[i].c_str();
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                types[i] = pgd::kTextOid;
                values[i] = text->c_str();
            } else if (const auto* blob = std::get_if<SqlBlob>(&value)) {
                types[i] = pgd::kByteaOid;
                values[i] = blob->bytes.data();
                lengths[i] = static_cast<int>(blob->bytes.size());
                formats[i] = 1;
            }
        }
        // Each text is parsed once a connection: prepared under a name of its own for the
        // text and the types bound to it, then run with PQexecPrepared.
        std::string key(sql);
        key.push_back('\0');
        for (const Oid type : types) key += std::to_string(type) + ",";
        auto found = prepared_.find(key);
        if (found == prepared_.end()) {
            Prepared made;
            made.name = "orvc_" + std::to_string(prepared_.size() + 1);
            PGresult* done = PQprepare(connection_, made.name.c_str(), std::string(sql).c_str(),
                                       static_cast<int>(params.size()), types.data());
            check(done);
            PQclear(done);
            made.resultFormat = binaryResults(made.name);
            found = prepared_.emplace(std::move(key), std::move(made)).first;
        }
        const Prepared& statement = found->second;
        PGresult* result =
            beginPending_ ? runAfterBegin(statement, values, lengths, formats)
                          : PQexecPrepared(connection_, statement.name.c_str(),
                                           static_cast<int>(params.size()), values.data(),
                                           lengths.data(), formats.data(), statement.resultFormat);
        check(result);
        return result;
    }

    static constexpr const char* kBeginReadOnly = "BEGIN READ ONLY";

    // A prepared statement's name, and the form its results come in: binary (1) when every
    // column it answers is of a type read from that form, else text (0). Binary spares the
    // server writing numbers as text and sends a blob as its bytes instead of twice as many
    // hex digits.
    struct Prepared {
        std::string name;
        int resultFormat = 0;
    };

    int binaryResults(const std::string& name) {
        PGresult* described = PQdescribePrepared(connection_, name.c_str());
        check(described);
        const int columns = PQnfields(described);
        bool binary = columns > 0;
        for (int c = 0; c < columns && binary; ++c) {
            binary = pgd::readsBinary(PQftype(described, c));
        }
        PQclear(described);
        return binary ? 1 : 0;
    }

    void beginIfPending() {
        if (!beginPending_) return;
        beginPending_ = false;
        PGresult* began = PQexec(connection_, kBeginReadOnly);
        check(began);
        PQclear(began);
    }

    // Sends the pending BEGIN and the prepared statement `name` together (libpq's pipeline
    // mode) and answers the statement's result once the server answered both.
    PGresult* runAfterBegin(const Prepared& statement, const std::vector<const char*>& values,
                            const std::vector<int>& lengths, const std::vector<int>& formats) {
        beginPending_ = false;
        if (PQenterPipelineMode(connection_) != 1) {
            beginPending_ = true;
            beginIfPending();
            return PQexecPrepared(connection_, statement.name.c_str(),
                                  static_cast<int>(values.size()), values.data(), lengths.data(),
                                  formats.data(), statement.resultFormat);
        }
        const bool sent =
            PQsendQueryParams(connection_, kBeginReadOnly, 0, nullptr, nullptr, nullptr, nullptr,
                              0) == 1 &&
            PQsendQueryPrepared(connection_, statement.name.c_str(),
                                static_cast<int>(values.size()), values.data(), lengths.data(),
                                formats.data(), statement.resultFormat) == 1 &&
            PQpipelineSync(connection_) == 1;
        PGresult* began = nullptr;
        PGresult* result = nullptr;
        if (sent) {
            // Each command's result ends with a null; the synchronisation point comes last.
            began = PQgetResult(connection_);
            if (began != nullptr) {
                while (PGresult* extra = PQgetResult(connection_)) PQclear(extra);
                result = PQgetResult(connection_);
                if (result != nullptr && PQresultStatus(result) != PGRES_PIPELINE_SYNC) {
                    while (PGresult* extra = PQgetResult(connection_)) PQclear(extra);
                    while (PGresult* rest = PQgetResult(connection_)) {
                        const bool sync = PQresultStatus(rest) == PGRES_PIPELINE_SYNC;
                        PQclear(rest);
                        if (sync) break;
                    }
                } else if (result != nullptr) {
                    PQclear(result);
                    result = nullptr;
                }
            }
        }
        PQexitPipelineMode(connection_);
        try {
            check(began);
        } catch (...) {
            PQclear(result);
            throw;
        }
        PQclear(began);
        return result;
    }

    void check(PGresult* result) {
        const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            return;
        }
        failed_ = true;
        const char* state =
            result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const std::string code = state != nullptr ? state : "";
        const std::string message = pgd::primaryMessage(result, connection_);
        PQclear(result);
        if (code == "40001" || code == "40P01") {
            conflicted_ = true;
            throw SqlConflict("PostgreSQL " + code + ": " + message);
        }
        throw SqlError("PostgreSQL " + (code.empty() ? std::string("error") : code) + ": " +
                       message);
    }

    PGconn* connection_ = nullptr;
    std::unordered_map<std::string, Prepared> prepared_;  // text and types -> statement
    bool failed_ = false;
    bool conflicted_ = false;
    bool readOnly_ = false;
    bool beginPending_ = false;
    bool commitPending_ = false;
    bool committing_ = false;
};

PostgresStore::PostgresStore(std::string uri) : uri_(std::move(uri)) {
    release(acquire());
}

PostgresStore::~PostgresStore() = default;

std::unique_ptr<PostgresConnection> PostgresStore::acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !idle_.empty() || open_ < kMaxConnections; });
    if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }
    ++open_;
    lock.unlock();
    try {
        return std::make_unique<PostgresConnection>(uri_);
    } catch (...) {
        lock.lock();
        --open_;
        available_.notify_one();
        throw;
    }
}

void PostgresStore::release(std::unique_ptr<PostgresConnection> connection) {
    std::lock_guard lock(mutex_);
    if (connection->healthy()) {
        idle_.push_back(std::move(connection));
        available_.notify_one();
        return;
    }
    // A broken connection is dropped, and the kept ones with it: what closed one (a restart of
    // the server) most likely closed them all, and a call sent again after a loss must meet a
    // new connection, not the next closed one. The next callers open new ones.
    open_ -= 1 + idle_.size();
    idle_.clear();
    available_.notify_all();
}

SqlRows PostgresStore::read(std::string_view sql, const SqlParams& params) {
    for (int attempt = 1;; ++attempt) {
        auto connection = acquire();
        SqlRows rows;
        try {
            rows = connection->queryAlone(sql, params);
        } catch (...) {
            const bool lost = !connection->healthy();
            connection->rollback();
            release(std::move(connection));
            // A kept connection the server has closed since its last use (a restart, an
            // administrator, an idle time-out) fails the statement that finds it out: a read
            // changes nothing, so it is sent again once on a new connection.
            if (lost && attempt == 1) continue;
            throw;
        }
        release(std::move(connection));
        return rows;
    }
}

void PostgresStore::runOnce(const std::function<void(SqlTransaction&)>& fn, Isolation isolation) {
    for (int attempt = 1;; ++attempt) {
        auto connection = acquire();
        try {
            connection->begin(isolation);
            fn(*connection);
            connection->commit();
        } catch (...) {
            // A connection lost before its COMMIT was sent leaves nothing on the server (it
            // rolls back what the transaction did): the transaction runs again once on a new
            // connection, as after a conflict. Lost during its COMMIT, the outcome is unknown
            // and the failure is the caller's.
            const bool again = !connection->healthy() && !connection->committing() && attempt == 1;
            connection->rollback();
            release(std::move(connection));
            if (again) continue;
            throw;
        }
        release(std::move(connection));
        return;
    }
}

}  // namespace orvc
