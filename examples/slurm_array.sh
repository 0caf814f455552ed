#!/bin/bash
# One shard of a scan per array task: a collection of structures scanned as a
# Slurm job array, each task writing its own TSV.
#   sbatch --array=1-100 examples/slurm_array.sh QUERY LIST OUTDIR [TOP]
# then combine the shards into the result of one run:
#   TJSearch -merge -top TOP OUTDIR/shard_*.tsv > hits.tsv
#SBATCH --job-name=tjsearch
#SBATCH --cpus-per-task=1
#SBATCH --output=tjsearch_%A_%a.log
set -eu
query=$1 list=$2 outdir=$3 top=${4:-100}
shards=${SLURM_ARRAY_TASK_COUNT:?run as a job array: sbatch --array=1-N}
k=${SLURM_ARRAY_TASK_ID}
tjsearch=${TJSEARCH:-TJSearch}
mkdir -p "$outdir"
# Zero-padded names keep the shards in order for a glob (needed for -min).
"$tjsearch" -scan -if "$query" -ipl "$list" -top "$top" -shard "$k/$shards" \
  -olog /dev/null -o "$(printf '%s/shard_%05d.tsv' "$outdir" "$k")"
