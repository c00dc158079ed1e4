#include "server/banking/BankingTransactionBlocks.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "server/store/SqlStore.h"

namespace orvc {

namespace banking_blocks_detail {

// One transaction of a block: its id, the length of its text and the text's check.
struct Entry {
    std::int64_t id = 0;
    std::size_t length = 0;
    std::uint32_t check = 0;
};

std::uint64_t mixed(std::uint64_t state, std::uint64_t word) {
    state ^= word;
    state *= 0x9e3779b97f4a7c15ULL;
    return state ^ (state >> 29);
}

std::uint64_t wordAt(const char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The check of a transaction's text, bound to its account, kind and id: a text that is not
// the one its entry names (changed, cut, another transaction's, another account's) matches it
// once in four billion. The deflate data's own sum is not read (it would be worked out over
// every byte of the page again, a third of the time inflating takes, and does not cover the
// entries nor a block's texts stored in another's place); this one is: each step takes eight
// bytes through a multiplication that loses none of them, in two lanes, about a fifth of the
// sum's time.
std::uint32_t textCheck(std::int64_t accountId, bool pending, std::int64_t id, const char* text,
                        std::size_t size) {
    std::uint64_t left =
        mixed(static_cast<std::uint64_t>(accountId) * 2 + (pending ? 1 : 0),
              static_cast<std::uint64_t>(id));
    std::uint64_t right = mixed(left ^ 0x243f6a8885a308d3ULL, size);
    std::size_t at = 0;
    for (; at + 16 <= size; at += 16) {
        left = mixed(left, wordAt(text + at));
        right = mixed(right, wordAt(text + at + 8));
    }
    if (at + 8 <= size) {
        left = mixed(left, wordAt(text + at));
        at += 8;
    }
    char tail[8] = {};
    std::memcpy(tail, text + at, size - at);
    right = mixed(right, wordAt(tail));
    const std::uint64_t state = mixed(left, right);
    return static_cast<std::uint32_t>(state ^ (state >> 32));
}

void putNumber(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

bool takeNumber(const std::string& in, std::size_t& at, std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64 && at < in.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(in[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

// The entries as stored: each id as its step from the one before (the first from the block's
// first id, so 0) and each text's length, as base-128 numbers, then the text's check in four
// bytes, lowest first.
std::string entriesText(const std::vector<Entry>& entries) {
    std::string out;
    std::int64_t previous = entries.empty() ? 0 : entries.front().id;
    for (const Entry& e : entries) {
        putNumber(out, static_cast<std::uint64_t>(e.id - previous));
        putNumber(out, e.length);
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<char>((e.check >> shift) & 0xff));
        }
        previous = e.id;
    }
    return out;
}

// The entries of a block from `firstId` to `lastId`: false unless they read whole, the first
// names the first id, each the next one up, the last the last id.
bool readEntries(const std::string& text, std::vector<Entry>& entries, std::int64_t firstId,
                 std::int64_t lastId) {
    entries.clear();
    if (firstId > lastId) return false;
    std::size_t at = 0;
    std::int64_t id = firstId;
    while (at < text.size()) {
        std::uint64_t step = 0;
        std::uint64_t length = 0;
        if (!takeNumber(text, at, step) || !takeNumber(text, at, length) ||
            text.size() - at < 4 || (entries.empty() ? step != 0 : step == 0) ||
            step > static_cast<std::uint64_t>(lastId - id)) {
            return false;
        }
        std::uint32_t check = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            check |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[at++])) << shift;
        }
        id += static_cast<std::int64_t>(step);
        entries.push_back({id, static_cast<std::size_t>(length), check});
    }
    return !entries.empty() && id == lastId;
}

std::string deflated(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw SqlError("cannot pack a block of transactions");
    }
    out.resize(size);
    return out;
}

// Inflates the first `size` bytes of `packed` (a block's texts of `whole` bytes, as compress2
// wrote them) into `out` from `at` on, with `stream` (made by inflateInit2 for raw deflate data
// and reset here); false when they do not come, or when the whole was asked and the texts do
// not end there. The deflate data is read past the stream's two-byte head and without the sum
// at its end: the texts are checked one by one against their entries instead (textCheck).
bool inflated(z_stream& stream, const std::string& packed, std::size_t size, std::size_t whole,
              std::string& out, std::size_t at) {
    if (size == 0) return true;
    // The head compress2 writes: deflate with a window of at most 32 KiB, no preset
    // dictionary, its check bits right.
    if (packed.size() < 2) return false;
    const auto method = static_cast<unsigned char>(packed[0]);
    const auto flags = static_cast<unsigned char>(packed[1]);
    if ((method & 0x0f) != 8 || (method >> 4) > 7 || (flags & 0x20) != 0 ||
        ((method << 8) | flags) % 31 != 0) {
        return false;
    }
    if (inflateReset(&stream) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + 2));
    stream.avail_in = static_cast<uInt>(packed.size() - 2);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + at);
    stream.avail_out = static_cast<uInt>(size);
    const int status = inflate(&stream, Z_FINISH);
    return stream.total_out == size && (size == whole ? status == Z_STREAM_END
                                                      : status == Z_OK || status == Z_BUF_ERROR);
}

// A raw inflater for the blocks of one page, ended with it.
class Inflater {
public:
    Inflater() { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ready_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

// What a page takes of one block: its texts from byte `from` to `to` of the `whole` it holds,
// the transactions `first` to `end` (not included) of the page's.
struct Slice {
    const std::string* packed = nullptr;
    std::size_t from = 0;
    std::size_t to = 0;
    std::size_t whole = 0;
    std::size_t first = 0;
    std::size_t end = 0;
};

// Whether the texts at `text` are the transactions `first` to `end` of `taken`, joined by
// commas: each matches its entry's check.
bool textsMatch(const std::vector<Entry>& taken, std::size_t first, std::size_t end,
                std::int64_t accountId, bool pending, const char* text) {
    for (std::size_t i = first; i < end; ++i) {
        const Entry& e = taken[i];
        if (i > first && *text++ != ',') return false;
        if (textCheck(accountId, pending, e.id, text, e.length) != e.check) return false;
        text += e.length;
    }
    return true;
}

// Writes the blocks of the rows (transaction_id, body, connection_id in id order), kSize a
// block.
void writeBlocks(SqlTransaction& tx, std::int64_t accountId, bool pending, const SqlRows& rows) {
    for (std::size_t start = 0; start < rows.size();
         start += static_cast<std::size_t>(BankingTransactionBlocks::kSize)) {
        const std::size_t end = std::min(
            rows.size(), start + static_cast<std::size_t>(BankingTransactionBlocks::kSize));
        std::vector<Entry> entries;
        std::string text;
        for (std::size_t i = start; i < end; ++i) {
            const std::string body = sqlText(rows[i][1]);
            const std::int64_t id = sqlInt(rows[i][0]);
            if (i > start) text.push_back(',');
            text += body;
            entries.push_back(
                {id, body.size(), textCheck(accountId, pending, id, body.data(), body.size())});
        }
        tx.exec("INSERT INTO banking_transaction_blocks (account_id, pending, first_id, last_id, "
                "connection_id, count, entries, body) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                {accountId, std::int64_t{pending ? 1 : 0}, entries.front().id, entries.back().id,
                 sqlInt(rows[start][2]), static_cast<std::int64_t>(entries.size()),
                 SqlBlob{entriesText(entries)}, SqlBlob{deflated(text)}});
    }
}

// Makes the blocks of the account's transactions of one kind with ids from `from` to `to`
// again from the rows, after the blocks in that span were removed.
void rebuild(SqlTransaction& tx, std::int64_t accountId, bool pending, std::int64_t from,
             std::int64_t to) {
    const SqlRows rows = tx.query(
        "SELECT transaction_id, body, connection_id FROM banking_transactions WHERE account_id = "
        "$1 AND pending = $2 AND transaction_id >= $3 AND transaction_id <= $4 ORDER BY "
        "transaction_id",
        {accountId, std::int64_t{pending ? 1 : 0}, from, to});
    writeBlocks(tx, accountId, pending, rows);
}

constexpr std::int64_t kLastId = INT64_MAX;

}  // namespace banking_blocks_detail

namespace bbd = banking_blocks_detail;

void BankingTransactionBlocks::lock(SqlTransaction& tx, std::int64_t accountId) {
    tx.exec("UPDATE banking_accounts SET page_size = page_size WHERE account_id = $1", {accountId});
}

void BankingTransactionBlocks::extend(SqlTransaction& tx, std::int64_t accountId, bool pending) {
    const std::int64_t flag = pending ? 1 : 0;
    const SqlRows last = tx.query(
        "SELECT first_id, last_id, count FROM banking_transaction_blocks WHERE account_id = $1 "
        "AND pending = $2 ORDER BY last_id DESC LIMIT 1",
        {accountId, flag});
    std::int64_t from = 0;
    if (!last.empty()) {
        // A last block with room is made again with the new transactions after its own.
        from = sqlInt(last[0][2]) < kSize ? sqlInt(last[0][0]) : sqlInt(last[0][1]) + 1;
        tx.exec("DELETE FROM banking_transaction_blocks WHERE account_id = $1 AND pending = $2 "
                "AND first_id >= $3",
                {accountId, flag, from});
    }
    bbd::rebuild(tx, accountId, pending, from, bbd::kLastId);
}

void BankingTransactionBlocks::refresh(SqlTransaction& tx, std::int64_t accountId, bool pending,
                                       std::int64_t id) {
    const std::int64_t flag = pending ? 1 : 0;
    const SqlRows block = tx.query(
        "SELECT first_id, last_id FROM banking_transaction_blocks WHERE account_id = $1 AND "
        "pending = $2 AND first_id <= $3 AND last_id >= $3",
        {accountId, flag, id});
    if (block.empty()) {
        // Past every block: the transaction is one after the last.
        extend(tx, accountId, pending);
        return;
    }
    const std::int64_t first = sqlInt(block[0][0]);
    const std::int64_t last = sqlInt(block[0][1]);
    tx.exec("DELETE FROM banking_transaction_blocks WHERE account_id = $1 AND pending = $2 AND "
            "first_id = $3",
            {accountId, flag, first});
    bbd::rebuild(tx, accountId, pending, first, last);
}

void BankingTransactionBlocks::removeConnection(SqlTransaction& tx, std::int64_t connectionId) {
    tx.exec("DELETE FROM banking_transaction_blocks WHERE connection_id = $1", {connectionId});
}

void BankingTransactionBlocks::buildMissing(SqlStore& store) {
    SqlRows missing;
    store.transaction(
        [&](SqlTransaction& tx) {
            missing = tx.query(
                "SELECT DISTINCT account_id, pending FROM banking_transactions t WHERE NOT EXISTS "
                "(SELECT 1 FROM banking_transaction_blocks b WHERE b.account_id = t.account_id "
                "AND b.pending = t.pending) ORDER BY account_id, pending");
        },
        SqlStore::Isolation::ReadOnly);
    for (const SqlRow& row : missing) {
        store.transaction([&](SqlTransaction& tx) {
            lock(tx, sqlInt(row[0]));
            extend(tx, sqlInt(row[0]), sqlInt(row[1]) != 0);
        });
    }
}

const std::string& BankingTransactionBlocks::pageSql() {
    // Each part is read once a page, whatever the planner knows of the tables: the owner's
    // check and the page size are subqueries of the statement alone (not joined to each block
    // read), and the account's last block is the first of its index read backwards (not the
    // largest last id of all its blocks, which a planner without statistics reads one by one).
    static const std::string sql =
        "SELECT b.entries, b.body, (SELECT page_size FROM banking_accounts WHERE account_id = $1), "
        "b.first_id, b.last_id, (SELECT last_id FROM banking_transaction_blocks WHERE account_id "
        "= $1 AND pending = $2 ORDER BY last_id DESC LIMIT 1) FROM banking_transaction_blocks b "
        "WHERE b.account_id = $1 AND b.pending = $2 AND b.last_id >= $3 AND EXISTS (SELECT 1 "
        "FROM banking_accounts a JOIN banking_connections c ON c.connection_id = a.connection_id "
        "WHERE a.account_id = $1 AND c.connection_id = $4 AND c.identity_id = $5 AND c.provider "
        "= $6) ORDER BY b.last_id LIMIT COALESCE((SELECT page_size / " +
        std::to_string(kSize) + " + 2 FROM banking_accounts WHERE account_id = $1), 0)";
    return sql;
}

bool BankingTransactionBlocks::pageOf(const SqlRows& rows, std::int64_t accountId,
                                      bool pending, std::int64_t fromId, std::int64_t pageSize,
                                      std::string& items, std::string& nextId) {
    const std::size_t start = items.size();
    nextId.clear();
    // First the slices of each block the page takes, read from the entries alone (a block the
    // page ends before is not inflated, one it ends inside only as far as the page goes), so
    // that the texts then go into `items` at once, in room made for all of them.
    std::vector<bbd::Entry> entries;
    std::vector<bbd::Entry> taken;
    taken.reserve(static_cast<std::size_t>(std::max<std::int64_t>(pageSize, 0)));
    std::vector<bbd::Slice> slices;
    slices.reserve(rows.size());
    std::size_t size = 0;
    bool whole = false;
    for (const SqlRow& row : rows) {
        const auto* entryBytes = std::get_if<SqlBlob>(&row[0]);
        const auto* packed = std::get_if<SqlBlob>(&row[1]);
        if (entryBytes == nullptr || packed == nullptr ||
            !bbd::readEntries(entryBytes->bytes, entries, sqlInt(row[3]), sqlInt(row[4]))) {
            return false;
        }
        bbd::Slice slice;
        slice.packed = &packed->bytes;
        slice.whole = entries.size() - 1;
        for (const bbd::Entry& e : entries) slice.whole += e.length;
        slice.first = taken.size();
        std::size_t at = 0;
        bool takes = false;
        for (const bbd::Entry& e : entries) {
            if (e.id >= fromId) {
                if (static_cast<std::int64_t>(taken.size()) == pageSize) {
                    nextId = std::to_string(e.id);
                    break;
                }
                if (!takes) slice.from = at;
                takes = true;
                slice.to = at + e.length;
                taken.push_back(e);
            }
            at += e.length + 1;
        }
        slice.end = taken.size();
        if (takes) {
            size += (slices.empty() ? 0 : 1) + slice.to - slice.from;
            slices.push_back(slice);
        }
        if (!nextId.empty()) {
            whole = true;
            break;
        }
    }
    // The last page when the account's last block came; else it may go on in blocks not read.
    if (!whole) whole = !rows.empty() && sqlInt(rows.back()[4]) == sqlInt(rows.back()[5]);
    if (!whole) {
        nextId.clear();
        return false;
    }
    bbd::Inflater inflater;
    if (!inflater.ready()) return false;
    // Room for the page and the few bytes a reply puts after it.
    items.reserve(start + size + 256);
    items.resize(start + size);
    std::size_t at = start;
    std::string head;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const bbd::Slice& slice = slices[i];
        if (i > 0) items[at++] = ',';
        bool made = false;
        if (slice.from == 0) {
            // Joined by commas as the page joins them: the texts go into it as they come.
            made = bbd::inflated(inflater.stream(), *slice.packed, slice.to, slice.whole, items, at);
        } else {
            head.resize(slice.to);
            made = bbd::inflated(inflater.stream(), *slice.packed, slice.to, slice.whole, head, 0);
            if (made) head.copy(items.data() + at, slice.to - slice.from, slice.from);
        }
        made = made && bbd::textsMatch(taken, slice.first, slice.end, accountId, pending,
                                       items.data() + at);
        if (!made) {
            items.resize(start);
            nextId.clear();
            return false;
        }
        at += slice.to - slice.from;
    }
    return true;
}

}  // namespace orvc
