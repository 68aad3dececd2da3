// Writes the Parquet test files of tests/tools/parquet/ with two independent
// writers, DuckDB (@duckdb/node-api) and nodejs-polars, and beside each the
// same rows as CSV (written by DuckDB), so that the tests can check that a
// Parquet file gives the profile its CSV gives. Run by
// scripts/make-parquet-fixtures, which installs both writers.
//
//   node scripts/parquet_fixtures.mjs MODULES OUT
import { createRequire } from 'node:module';
import path from 'node:path';
import fs from 'node:fs';

const [modules, out] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(modules), 'x.js'));
const duckdb = require('@duckdb/node-api');
const pl = require('nodejs-polars');

fs.mkdirSync(out, { recursive: true });
const instance = await duckdb.DuckDBInstance.create(':memory:');
const db = await instance.connect();
const run = (sql) => db.run(sql);
const file = (name) => path.join(out, name).replaceAll("'", "''");

// 1200 trades over two days in two symbols, prices on a quarter grid,
// every value a function of the row number.
await run(`CREATE TABLE trades AS SELECT
    i,
    make_timestamp(1767623400000000 + i * 57123457) AS ts,
    (4500 + ((i * 7919) % 97 - 48) * 0.25)::DECIMAL(9, 2) AS price,
    (1 + (i * 104729) % 50)::INTEGER AS size,
    CASE WHEN i % 3 = 0 THEN 'ESH6' ELSE 'NQH6' END AS symbol,
    CASE (i * 31) % 3 WHEN 0 THEN 'buy' WHEN 1 THEN 'sell' ELSE 'B' END AS side
  FROM range(1200) r(i)`);

// name, the SELECT of the columns as the Parquet file has them, the COPY
// options, and (where DuckDB's CSV text of them differs from the shortest,
// as 12.0 for a DOUBLE 12) the SELECT of the CSV's.
const duckdbFiles = [
  ['duckdb_snappy_decimal32', `ts AS time, price, size, symbol, side`,
   `COMPRESSION snappy, ROW_GROUP_SIZE 300`],
  ['duckdb_zstd_v2_double', `ts::TIMESTAMPTZ AS time, price::DOUBLE AS price,
     size::BIGINT AS size, symbol, side`,
   `COMPRESSION zstd, PARQUET_VERSION v2, ROW_GROUP_SIZE 500`],
  ['duckdb_gzip_decimal64_millis', `ts::TIMESTAMP_MS AS time,
     price::DECIMAL(18, 4) AS price, size::DOUBLE AS volume, symbol`,
   `COMPRESSION gzip, ROW_GROUP_SIZE 450`,
   `ts::TIMESTAMP_MS AS time, price::DECIMAL(18, 4) AS price, size AS volume,
     symbol`],
  ['duckdb_brotli_decimal128_nanos', `ts::TIMESTAMP_NS AS time,
     price::DECIMAL(30, 3) AS price, size::SMALLINT AS size,
     side = 'sell' AS isBuyerMaker`,
   `COMPRESSION brotli, PARQUET_VERSION v2`],
  ['duckdb_lz4_text_float', `strftime(ts, '%Y-%m-%d %H:%M:%S.%f') AS time,
     price::FLOAT AS price, price::VARCHAR AS price_text, size::UTINYINT AS size,
     symbol`,
   `COMPRESSION lz4_raw, ROW_GROUP_SIZE 399`],
  ['duckdb_uncompressed_date_time', `ts::DATE AS date, ts::TIME AS time,
     price, size::UBIGINT AS size, side`,
   `COMPRESSION uncompressed, ROW_GROUP_SIZE 1024`],
  // Without dictionaries: the version 2 encodings of each type.
  ['duckdb_zstd_v2_plain', `ts AS time, price::DOUBLE AS price,
     price::VARCHAR AS price_text, size::BIGINT AS size, symbol`,
   `COMPRESSION zstd, PARQUET_VERSION v2, DICTIONARY_SIZE_LIMIT 1,
    ROW_GROUP_SIZE 600`],
];
for (const [name, columns, options, csvColumns] of duckdbFiles) {
  await run(`COPY (SELECT ${columns} FROM trades ORDER BY i)
    TO '${file(name + '.parquet')}' (FORMAT parquet, ${options})`);
  await run(`COPY (SELECT ${csvColumns ?? columns} FROM trades ORDER BY i)
    TO '${file(name + '.csv')}' (FORMAT csv, HEADER)`);
}

// Bars, and a file with a null price in row 5 and a null size in row 9.
await run(`COPY (SELECT ts AS time, price AS open, price + 1.25 AS high,
    price - 0.75 AS low, price + 0.25 AS close, size AS volume
    FROM trades WHERE i < 400 ORDER BY i)
  TO '${file('duckdb_zstd_bars.parquet')}' (FORMAT parquet, COMPRESSION zstd)`);
await run(`COPY (SELECT ts AS time, price AS open, price + 1.25 AS high,
    price - 0.75 AS low, price + 0.25 AS close, size AS volume
    FROM trades WHERE i < 400 ORDER BY i)
  TO '${file('duckdb_zstd_bars.csv')}' (FORMAT csv, HEADER)`);
await run(`COPY (SELECT ts AS time, CASE WHEN i = 4 THEN NULL ELSE price END AS price,
    CASE WHEN i = 8 THEN NULL ELSE size END AS size FROM trades WHERE i < 50 ORDER BY i)
  TO '${file('duckdb_nulls.parquet')}' (FORMAT parquet, COMPRESSION snappy)`);

// A store partitioned by symbol (hive/symbol=ESH6/data_0.parquet): the
// symbol lives in the folder's name only. Its CSV holds the rows in the
// order the folder's files are read, one symbol after the other.
fs.rmSync(path.join(out, 'hive'), { recursive: true, force: true });
await run(`COPY (SELECT ts AS time, price, size, side, symbol FROM trades ORDER BY i)
  TO '${file('hive')}' (FORMAT parquet, COMPRESSION zstd, PARTITION_BY (symbol))`);
await run(`COPY (SELECT ts AS time, price, size, side, symbol FROM trades
    ORDER BY symbol, i) TO '${file('hive.csv')}' (FORMAT csv, HEADER)`);

// Polars' own writer, from the rows as DuckDB read them back from CSV.
const base = path.join(out, 'polars_base.csv');
await run(`COPY (SELECT epoch_ms(ts) AS time_ms, price::DOUBLE AS price,
    size, symbol, side FROM trades ORDER BY i) TO '${base.replaceAll("'", "''")}'
  (FORMAT csv, HEADER)`);
const frame = pl.readCSV(fs.readFileSync(base, 'utf8'))
  .withColumns(pl.col('time_ms').cast(pl.Datetime('ms')).alias('time'))
  .select('time', 'price', 'size', 'symbol', 'side');
for (const compression of ['zstd', 'snappy', 'gzip', 'brotli', 'lz4', 'uncompressed']) {
  frame.writeParquet(path.join(out, `polars_${compression}.parquet`), { compression });
}
// The CSV of polars' files: the same rows, through DuckDB's own texts.
await run(`COPY (SELECT make_timestamp(time_ms * 1000) AS time, price, size, symbol, side
    FROM read_csv('${base.replaceAll("'", "''")}')) TO '${file('polars.csv')}' (FORMAT csv, HEADER)`);
fs.unlinkSync(base);

// What each file holds, for the note and the README: encodings and codecs.
const reader = await db.runAndReadAll(`SELECT file_name, path_in_schema, type,
    encodings, compression FROM parquet_metadata('${file('*.parquet')}')
  GROUP BY ALL ORDER BY ALL`);
for (const row of reader.getRows()) {
  console.log(row.map(String).join('\t').replace(out + '/', ''));
}
