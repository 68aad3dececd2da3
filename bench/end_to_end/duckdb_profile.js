// The end-to-end benchmark's DuckDB baseline: the same profile as the tool's,
// written as one SQL statement over DuckDB's CSV reader (its Parquet reader
// for a .parquet FILE), to a CSV file; and the writer of its Parquet inputs.
//
//   node duckdb_profile.js MODULES ticks|spread FILE TICK THREADS OUT
//   node duckdb_profile.js MODULES parquet CSV OUT zstd|snappy
//   node duckdb_profile.js MODULES version
//
// MODULES is the node_modules folder that holds @duckdb/node-api (see
// scripts/install-duckdb). `ticks` sums each price's size; `spread` spreads
// each bar's volume evenly over the ticks from its low to its high.
'use strict';

const path = require('path');

function literal(text) {
  return "'" + String(text).replace(/'/g, "''") + "'";
}

function statement(mode, file, tick, out) {
  const source = (file.endsWith('.parquet') ? 'read_parquet(' : 'read_csv(') +
                 literal(file) + ')';
  let query;
  if (mode === 'ticks') {
    query = 'SELECT price, sum(size) AS volume FROM ' + source +
            ' GROUP BY price ORDER BY price';
  } else if (mode === 'spread') {
    query = 'WITH bars AS (SELECT CAST(round(low / ' + tick + ') AS BIGINT) AS lo, ' +
            'CAST(round(high / ' + tick + ') AS BIGINT) AS hi, volume FROM ' + source +
            '), shares AS (SELECT unnest(generate_series(lo, hi)) AS t, ' +
            'volume / (hi - lo + 1) AS share FROM bars) ' +
            'SELECT t * ' + tick + ' AS price, sum(share) AS volume FROM shares ' +
            'GROUP BY t ORDER BY t';
  } else {
    throw new Error('unknown mode ' + mode);
  }
  return 'COPY (' + query + ') TO ' + literal(out) + " (HEADER, DELIMITER ',')";
}

async function main() {
  const [modules, mode, file, tick, threads, out] = process.argv.slice(2);
  const { DuckDBInstance } = require(path.join(modules, '@duckdb', 'node-api'));
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  if (mode === 'version') {
    const reader = await connection.runAndReadAll('SELECT version()');
    console.log(String(reader.getRows()[0][0]));
    return;
  }
  if (mode === 'parquet') {
    // file: the CSV; tick: the Parquet file; threads: the codec.
    if (threads !== 'zstd' && threads !== 'snappy') {
      throw new Error('the codec must be zstd or snappy');
    }
    await connection.run('COPY (SELECT * FROM read_csv(' + literal(file) +
                         ')) TO ' + literal(tick) +
                         ' (FORMAT parquet, COMPRESSION ' + threads + ')');
    return;
  }
  if (!/^[0-9]+$/.test(threads) || !/^[0-9.]+$/.test(tick)) {
    throw new Error('THREADS must be a whole number and TICK a decimal');
  }
  await connection.run('SET threads = ' + threads);
  await connection.run(statement(mode, file, tick, out));
}

main().catch((error) => {
  console.error('duckdb_profile: ' + (error && error.message ? error.message : error));
  process.exit(1);
});
