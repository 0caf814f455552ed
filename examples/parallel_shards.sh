#!/bin/bash
# A scan split into shards run side by side with GNU parallel, then merged:
#   examples/parallel_shards.sh QUERY LIST OUTDIR [SHARDS] [TOP]
set -eu
query=$1 list=$2 outdir=$3 shards=${4:-$(nproc)} top=${5:-100}
tjsearch=${TJSEARCH:-TJSearch}
mkdir -p "$outdir"
seq 1 "$shards" | parallel --halt now,fail=1 \
  "$tjsearch" -scan -if "$query" -ipl "$list" -top "$top" -shard {}/"$shards" \
  -olog /dev/null -o "$outdir/shard_{=\$_=sprintf('%05d',\$_)=}.tsv"
"$tjsearch" -merge -top "$top" "$outdir"/shard_*.tsv
