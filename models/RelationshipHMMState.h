// The base record of every hidden state of the relationship HMMs: which haplotypes of A and B are
// identical by descent in the state, and the state's initial log-probability.
#ifndef RELATIONSHIP_HMM_STATE_H
#define RELATIONSHIP_HMM_STATE_H

class RelationshipHMMState {
public:
    int numCorr;       // IBD haplotype pairs between A and B: 0, 1 or 2; -1 until computed
    int corrA;         // A's haplotype (0 or 1) in the first IBD pair; -1 until computed
    int corrB;         // B's haplotype (0 or 1) in the first IBD pair; -1 until computed
    double logInitPr;  // natural log of the initial probability at the first SNP

    // Correlation undefined, initial probability at the floor.
    RelationshipHMMState();
    RelationshipHMMState(const RelationshipHMMState& other);
    RelationshipHMMState& operator=(const RelationshipHMMState& other);
};

#endif
